/*
 * Sends the answer to one request at most once and makes sure that an abandoned one is still
 * answered. Both send and the destructor end in answer, with sent_ guarding the first under the
 * lock.
 */
#include "containers/service/QRVReplyContext.h"

#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"

namespace crated {

QRVReplyContext::QRVReplyContext(platform::tube::Reply reply,
                                 std::shared_ptr<platform::tube::Connection> connection)
    : reply_(std::move(reply)), connection_(std::move(connection)) {}

// The last owner is gone, so nobody can send concurrently.
QRVReplyContext::~QRVReplyContext() {
    if (sent_)
        return;
    QRVLog(kQRVLogLevelError, "QRVReplyContext", "Reply dropped unanswered; answering %llu",
           uint64_t(kQRVErrorException));
    answer(kQRVErrorException);
}

void QRVReplyContext::send(uint64_t replyError) {
    std::lock_guard guard(lock_);
    if (sent_) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Reply already sent; dropping %llu",
               replyError);
        return;
    }
    // Set before the sending and under the same lock, so a second thread, or the destructor later,
    // finds the reply already taken.
    sent_ = true;
    answer(replyError);
}

bool QRVReplyContext::sent() const {
    std::lock_guard guard(lock_);
    return sent_;
}

void QRVReplyContext::answer(uint64_t replyError) {
    // Replaces any code a handler left under this key. Without a connection the body is still
    // completed, but nothing is sent.
    reply_.body()[kQRVReplyErrorKey] = platform::Value(replyError);
    if (connection_)
        connection_->send(reply_);
}

} // namespace crated
