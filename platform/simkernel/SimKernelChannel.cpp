#include "platform/simkernel/SimKernelChannel.h"

#include "platform/foundation/DevicePath.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/simkernel/SimKernelProtocol.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"

namespace platform::simkernel {

SimKernelChannel& SimKernelChannel::shared() {
    static auto* channel = new SimKernelChannel();
    return *channel;
}

std::shared_ptr<tube::Connection> SimKernelChannel::connection() {
    std::lock_guard lock(mutex_);
    // Tests switch device roots within one process; a connection belongs to one root.
    std::string root = deviceRoot();
    if (connection_ && root_ == root)
        return connection_;
    if (connection_)
        connection_->cancel();
    connection_ = tube::Connection::create(kSimKernelServiceName);
    connection_->setEventHandler([](const tube::Event&) {});
    connection_->resume();
    root_ = root;
    return connection_;
}

void SimKernelChannel::drop(const std::shared_ptr<tube::Connection>& connection) {
    std::lock_guard lock(mutex_);
    if (connection_ != connection)
        return;
    connection_->cancel();
    connection_.reset();
}

Result<Dictionary> SimKernelChannel::request(Dictionary message) {
    // A kernel that was restarted shows as "interrupted" on the old connection; the next
    // send connects to the new one, so try once more.
    for (int attempt = 0;; ++attempt) {
        auto conn = connection();
        tube::Event event = conn->sendWithReplySync(message);
        if (event.isMessage())
            return event.message().body();
        if (event.isConnectionInvalid())
            drop(conn);
        if (attempt > 0 || !event.isConnectionInterrupted())
            return event.error();
    }
}

int64_t replyInt(const Dictionary& reply, const char* key, int64_t fallback) {
    return getOr<int64_t>(reply, key, fallback);
}

DKReturn requestCode(Dictionary message, Dictionary* reply) {
    auto result = SimKernelChannel::shared().request(std::move(message));
    if (!result)
        return kDKReturnError;
    DKReturn code = DKReturn(replyInt(*result, protocol::kReturn, kDKReturnError));
    if (reply)
        *reply = std::move(*result);
    return code;
}

} // namespace platform::simkernel
