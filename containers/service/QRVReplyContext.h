#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Reply.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace crated {

// The reply to one request: the dictionary made from it and the connection it came on.
// Sent once, by the dispatcher or (commands 4 and 21) by the operation's completion. A
// context let go of unsent (a completion that never ran) answers 40 and logs it, so no
// caller waits for a reply that cannot come.
class QRVReplyContext {
public:
    QRVReplyContext(platform::tube::Reply reply,
                    std::shared_ptr<platform::tube::Connection> connection);
    QRVReplyContext(const QRVReplyContext&) = delete;
    QRVReplyContext& operator=(const QRVReplyContext&) = delete;
    ~QRVReplyContext();

    platform::Dictionary& body() { return reply_.body(); }

    // Puts the code under "ReplyError" and sends; a second send is dropped and logged.
    void send(uint64_t replyError);
    bool sent() const;

    // The dispatcher leaves the reply to the handler's completion.
    void markForCompletion() { awaitsCompletion_ = true; }
    bool awaitsCompletion() const { return awaitsCompletion_; }

private:
    void answer(uint64_t replyError);

    platform::tube::Reply reply_;
    std::shared_ptr<platform::tube::Connection> connection_;
    bool awaitsCompletion_ = false;
    mutable std::mutex lock_;
    bool sent_ = false;
};

inline constexpr const char* kQRVCommandKey = "Command";
inline constexpr const char* kQRVReplyErrorKey = "ReplyError";

} // namespace crated
