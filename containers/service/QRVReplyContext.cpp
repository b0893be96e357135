#include "containers/service/QRVReplyContext.h"

#include "containers/front/QRVLog.h"

namespace crated {

void QRVReplyContext::send(uint64_t replyError) {
    if (sent_.exchange(true)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Reply already sent; dropping %llu",
               replyError);
        return;
    }
    reply_.body()[kQRVReplyErrorKey] = platform::Value(replyError);
    if (connection_)
        connection_->send(reply_);
}

} // namespace crated
