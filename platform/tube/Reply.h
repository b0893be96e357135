#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/ProcessActivity.h"

#include <cstdint>
#include <memory>

namespace platform::tube {

class Connection;

// A reply made from a request's reply context (Message::createReply). Fill its body and
// send it on the connection the request came from. Replies are final unless marked
// otherwise; a request may get several (non-final ones first) for a client that asked with
// Connection::sendWithReplies.
class Reply {
public:
    Dictionary& body() { return body_; }
    const Dictionary& body() const { return body_; }

    bool isFinal() const { return final_; }
    void setFinal(bool final) { final_ = final; }

    uint64_t inReplyTo() const { return inReplyTo_; }
    std::shared_ptr<Connection> connection() const { return connection_.lock(); }

private:
    friend class Message;
    Reply(std::weak_ptr<Connection> connection, uint64_t inReplyTo,
          std::shared_ptr<ProcessActivity::RequestToken> request, std::shared_ptr<void> inFlight)
        : connection_(std::move(connection)), inReplyTo_(inReplyTo), request_(std::move(request)),
          inFlight_(std::move(inFlight)) {}

    std::weak_ptr<Connection> connection_;
    uint64_t inReplyTo_;
    std::shared_ptr<ProcessActivity::RequestToken> request_;
    std::shared_ptr<void> inFlight_;
    Dictionary body_;
    bool final_ = true;
};

} // namespace platform::tube
