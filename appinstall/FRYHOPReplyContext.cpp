/*
 * Settles one request by whichever comes first, a call from the owner or the timer set up here.
 * Both go through runReplyHandlerWithMessage, which empties the handler and the completion before
 * calling them, so a later call finds nothing left to run.
 */
#include "appinstall/FRYHOPReplyContext.h"

#include "appinstall/FRYErrors.h"

namespace appinstall {

std::shared_ptr<FRYHOPReplyContext> FRYHOPReplyContext::initWithTimeout(
    double timeout, std::shared_ptr<platform::dispatch::Queue> queue, const std::string& logDescription,
    const std::string& sentID, ReplyBlock replyHandler, std::function<void()> completion) {
    std::shared_ptr<FRYHOPReplyContext> context(
        new FRYHOPReplyContext(queue, std::move(replyHandler), std::move(completion)));
    context->timeoutTimer_ = platform::dispatch::TimerSource::create(queue);
    std::weak_ptr<FRYHOPReplyContext> weak = context;
    // Weak, because the context owns the timer and the timer owns this block; a strong pointer
    // would keep all three alive in a loop.
    context->timeoutTimer_->setEventHandler([weak, logDescription, sentID] {
        auto self = weak.lock();
        if (!self || !self->replyBlock_)
            return;
        platform::Error error = FRYCreateAndLogError("-[FRYHOPReplyContext initWithTimeout:queue:logDescription:sentID:replyHandler:completion:]_block_invoke",
                                           __LINE__, FRYErrorDomain, kFRYErrorTimedOut, nullptr, nullptr,
                                           "Timed out waiting for a reply to %@ message with ID %@", logDescription, sentID);
        self->runReplyHandlerWithMessage(std::nullopt, error);
    });
    // 2.9 becomes 2 seconds; 0.5, zero and negative values become 0. The test also keeps negative
    // and NaN values out of the unsigned conversion, which is undefined for them.
    const auto seconds = std::chrono::seconds(timeout > 0 ? uint64_t(timeout) : 0);
    context->timeoutTimer_->setTimer(seconds, std::nullopt, std::chrono::seconds(1));
    context->timeoutTimer_->resume();
    return context;
}

void FRYHOPReplyContext::runReplyHandlerWithMessage(const std::optional<FRYHOPMessage>& message,
                                                    const std::optional<platform::Error>& error) {
    // The handler or the completion may drop the owner's last reference, and the timer is still
    // touched after both.
    auto self = shared_from_this();
    if (auto reply = std::move(replyBlock_)) {
        replyBlock_ = nullptr;
        reply(message, error);
    }
    if (auto completion = std::move(completion_)) {
        completion_ = nullptr;
        completion();
    }
    if (timeoutTimer_) {
        timeoutTimer_->cancel();
        timeoutTimer_.reset();
    }
}

} // namespace appinstall
