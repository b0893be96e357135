/*
 * Keeps the state machine shared by all sources under one mutex. Setters, resume(), cancel() and
 * deliver() record a change and then let submitDueLocked() decide whether a handler call is due.
 * At most one event handler call is out at a time, and its end asks again, which picks up events
 * merged meanwhile or a cancellation that had to wait.
 */
#include "platform/dispatch/Source.h"

#include "platform/dispatch/Fatal.h"

namespace platform::dispatch {

Source::Source(std::shared_ptr<Queue> queue) : queue_(queue ? std::move(queue) : globalQueue()) {}

Source::~Source() = default;

void Source::setEventHandler(Handler handler) {
    // Declared before the guard, so the old handler is destroyed after unlocking; destructors of
    // what it captured may call into this source.
    Handler old;
    std::lock_guard<std::mutex> guard(mutex_);
    old = std::move(eventHandler_);
    eventHandler_ = std::move(handler);
    submitDueLocked();
}

void Source::setCancelHandler(Handler handler) {
    Handler old;
    std::lock_guard<std::mutex> guard(mutex_);
    old = std::move(cancelHandler_);
    cancelHandler_ = std::move(handler);
}

void Source::setTargetQueue(std::shared_ptr<Queue> queue) {
    std::lock_guard<std::mutex> guard(mutex_);
    queue_ = queue ? std::move(queue) : globalQueue();
}

std::shared_ptr<Queue> Source::targetQueue() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return queue_;
}

void Source::resume() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (suspensions_ == 0)
        detail::fatal("over-resume of a source");
    if (--suspensions_ > 0)
        return;
    if (!resumedOnce_) {
        resumedOnce_ = true;
        // Released in runCancelHandler(), so a resumed source that is never cancelled is never
        // freed.
        keepAlive_ = shared_from_this();
    }
    submitDueLocked();
}

void Source::suspend() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++suspensions_;
}

void Source::cancel() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
    }
    disarm(); // before the cancel handler, which may close what was watched
    std::lock_guard<std::mutex> guard(mutex_);
    submitDueLocked();
}

bool Source::isCancelled() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return cancelled_;
}

void Source::deliver(std::uint64_t value, Merge merge) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (cancelled_)
        return;
    // With 2 pending, a delivered 5 gives 7 for Add and Replace gives 5; Or gives 7 as well, but a
    // repeated 5 then leaves it at 7.
    switch (merge) {
    case Merge::Add:
        pendingData_ += value;
        break;
    case Merge::Or:
        pendingData_ |= value;
        break;
    case Merge::Replace:
        pendingData_ = value;
        break;
    }
    eventPending_ = true;
    submitDueLocked();
}

// Needs mutex_ held, also across async(): the block must not run inside that call, since it takes
// the same lock. While handlerOut_ is set nothing is queued, which is what puts the cancel handler
// after the last event handler call.
void Source::submitDueLocked() {
    if (handlerOut_ || !resumedOnce_)
        return;
    auto self = shared_from_this();
    if (cancelled_) {
        if (cancelHandlerOut_)
            return;
        cancelHandlerOut_ = true;
        queue_->async([self] { self->runCancelHandler(); });
        return;
    }
    if (suspensions_ > 0 || !eventPending_ || !eventHandler_)
        return;
    handlerOut_ = true;
    queue_->async([self] { self->runEventHandler(); });
}

void Source::runEventHandler() {
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The state may have changed while the call sat in the queue. After a cancel, clearing
        // handlerOut_ lets the cancel handler be queued here.
        if (cancelled_ || suspensions_ > 0) {
            handlerOut_ = false; // the events stay pending for the resume
            submitDueLocked();
            return;
        }
        data_.store(pendingData_);
        pendingData_ = 0;
        eventPending_ = false;
        handler = eventHandler_;
    }
    if (handler)
        handler();
    // The copy and its captures go before handlerOut_ clears, since from then on the cancel
    // handler may run on another thread.
    handler = nullptr;
    afterHandler();
    std::lock_guard<std::mutex> guard(mutex_);
    handlerOut_ = false;
    submitDueLocked();
}

void Source::runCancelHandler() {
    Handler onCancel;
    Handler onEvent;
    std::shared_ptr<Source> keepAlive;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        onCancel = std::move(cancelHandler_);
        onEvent = std::move(eventHandler_);
        keepAlive = std::move(keepAlive_);
    }
    if (onCancel)
        onCancel();
}

} // namespace platform::dispatch
