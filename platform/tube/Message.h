#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/AuditToken.h"
#include "platform/tube/ProcessActivity.h"
#include "platform/tube/Reply.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::tube {

class Connection;
class Peer;

// A dictionary that came in on a connection: a message (with a reply context when the sender
// waits for a reply) or a reply to one of ours.
class Message {
public:
    const Dictionary& body() const { return body_; }
    // Key look-up in the body; null when absent.
    const Value* find(const std::string& key) const;

    // The sender waits for a reply; createReply() gives one.
    bool expectsReply() const { return expectsReply_; }
    bool isReply() const { return isReply_; }
    // A reply after which no more come for the same request.
    bool isFinalReply() const { return isReply_ && final_; }

    // A reply to this message, from its reply context; none when the sender expects none.
    // Each call makes another reply to the same request.
    std::optional<Reply> createReply() const;

    // The connection it came on.
    std::shared_ptr<Connection> remoteConnection() const { return connection_; }
    // The sender as the kernel saw it when the message came.
    AuditToken auditToken() const;
    pid_t senderPid() const { return auditToken().pid(); }

    uint64_t messageId() const { return id_; }

private:
    friend class Connection;
    Message() = default;

    Dictionary body_;
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<const Peer> peer_;
    std::shared_ptr<ProcessActivity::RequestToken> request_;
    std::shared_ptr<void> inFlight_; // the connection's count of unanswered requests
    uint64_t id_ = 0;
    bool expectsReply_ = false;
    bool isReply_ = false;
    bool final_ = false;
};

} // namespace platform::tube
