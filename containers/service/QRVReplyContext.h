#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Reply.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace crated {

// The reply to one request: the dictionary made from it and the connection it came on.
// Sent once, by the dispatcher or (commands 4 and 21) by the operation's completion.
class QRVReplyContext {
public:
    QRVReplyContext(platform::tube::Reply reply,
                    std::shared_ptr<platform::tube::Connection> connection)
        : reply_(std::move(reply)), connection_(std::move(connection)) {}
    QRVReplyContext(const QRVReplyContext&) = delete;
    QRVReplyContext& operator=(const QRVReplyContext&) = delete;

    platform::Dictionary& body() { return reply_.body(); }

    // Puts the code under "ReplyError" and sends; a second send is dropped and logged.
    void send(uint64_t replyError);
    bool sent() const { return sent_; }

    // The dispatcher leaves the reply to the handler's completion.
    void markForCompletion() { awaitsCompletion_ = true; }
    bool awaitsCompletion() const { return awaitsCompletion_; }

private:
    platform::tube::Reply reply_;
    std::shared_ptr<platform::tube::Connection> connection_;
    std::atomic<bool> sent_{false};
    bool awaitsCompletion_ = false;
};

inline constexpr const char* kQRVCommandKey = "Command";
inline constexpr const char* kQRVReplyErrorKey = "ReplyError";

} // namespace crated
