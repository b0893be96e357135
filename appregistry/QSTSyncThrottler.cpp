/*
 * Delays retries by holding suspension levels on the retry source rather than by calling anyone
 * when the time is up. After a first failure the session and the armed timer each hold a level;
 * syncDidComplete() frees one, the timer's cancel handler the other, and the pending report goes
 * out when both are free. The work is serialized on timerQueue_, so calls from the coordinator
 * take effect in the order it makes them.
 */
#include "appregistry/QSTSyncThrottler.h"

#include <chrono>

namespace appregistry {

using platform::dispatch::TimerSource;

static constexpr std::chrono::nanoseconds kTimerLeeway = std::chrono::seconds(1);

std::shared_ptr<QSTSyncThrottler>
QSTSyncThrottler::initWithSyncSignalSource(std::shared_ptr<QSTSyncSignalSource> source,
                                           std::unique_ptr<QSTThrottlingPolicy> throttlingPolicy) {
    return std::shared_ptr<QSTSyncThrottler>(
        new QSTSyncThrottler(std::move(source), std::move(throttlingPolicy)));
}

QSTSyncThrottler::QSTSyncThrottler(std::shared_ptr<QSTSyncSignalSource> source,
                                   std::unique_ptr<QSTThrottlingPolicy> throttlingPolicy)
    : timerQueue_(platform::dispatch::Queue::serial("QSTSyncThrottler.timerQueue")),
      source_(std::move(source)), throttlingPolicy_(std::move(throttlingPolicy)) {}

// An armed timer would otherwise keep itself alive until it fires.
QSTSyncThrottler::~QSTSyncThrottler() {
    if (timer_)
        timer_->cancel();
}

// The source is suspended before it is cleared, and the cancelled timer's level is released later
// by cleanupTimer(). The session's own level keeps the source quiet meanwhile.
void QSTSyncThrottler::syncDidBegin() {
    timerQueue_->async([self = shared_from_this()] {
        self->source_->suspend();
        self->source_->clear();
        if (self->timer_)
            self->timer_->cancel();
    });
}

void QSTSyncThrottler::syncDidComplete(bool success) {
    timerQueue_->async([self = shared_from_this(), success] {
        self->failureCount_ = success ? 0 : self->failureCount_ + 1;
        self->source_->resume();
    });
}

// Waits on the serial timer queue, so calling it from that queue, for example from the delegate's
// syncThrottler(), would deadlock. The outer suspension stops the report from leaving between the
// signal in armTimer() and the timer's own level.
void QSTSyncThrottler::scheduleRetry(bool reset) {
    timerQueue_->sync([&] {
        source_->suspend();
        if (throttlingPolicy_->canRetryAfterErrorCount(failureCount_))
            armTimer(reset);
        source_->resume();
    });
}

// Holds back the report until a new one-shot timer has fired: the timer's own suspension
// level is released by its cancel handler, which its first fire triggers.
void QSTSyncThrottler::armTimer(bool reset) {
    if (reset)
        source_->setNeedsReset();
    else
        source_->setHasChanges();
    // The old timer's cancel handler runs later and frees that timer's level; by then timer_ names
    // the new one, which cleanupTimer() leaves in place.
    if (timer_)
        timer_->cancel();
    auto timer = TimerSource::create(timerQueue_);
    timer_ = timer;
    const double timeout = throttlingPolicy_->timeoutForErrorCount(failureCount_);
    // The policy answers in seconds: 2.5 becomes 2500000000 nanoseconds. No interval is given, so
    // the timer does not repeat.
    timer->setTimer(std::chrono::nanoseconds(int64_t(timeout * 1000000000.0)), std::nullopt, kTimerLeeway);
    std::weak_ptr<QSTSyncThrottler> weakSelf = weak_from_this();
    std::weak_ptr<TimerSource> weakTimer = timer;
    timer->setCancelHandler([weakSelf, weakTimer] {
        if (auto self = weakSelf.lock())
            self->cleanupTimer(weakTimer.lock());
    });
    // The timer is captured weakly, since a handler owning its own timer would keep it alive.
    timer->setEventHandler([weakTimer] {
        if (auto fired = weakTimer.lock())
            fired->cancel();
    });
    source_->suspend();
    timer->resume();
    if (auto delegate = this->delegate())
        delegate->syncThrottler(*this, timeout);
}

void QSTSyncThrottler::cleanupTimer(const std::shared_ptr<TimerSource>& timer) {
    platform::dispatch::assertOnQueue(timerQueue_);
    // Released even when the timer is already gone or replaced, because each armed timer took one
    // level.
    source_->resume();
    if (timer && timer == timer_)
        timer_.reset();
}

std::shared_ptr<QSTSyncThrottlerDelegate> QSTSyncThrottler::delegate() const {
    std::lock_guard guard(delegateLock_);
    return delegate_.lock();
}

void QSTSyncThrottler::setDelegate(std::weak_ptr<QSTSyncThrottlerDelegate> delegate) {
    std::lock_guard guard(delegateLock_);
    delegate_ = std::move(delegate);
}

uint32_t QSTSyncThrottler::failureCount() const {
    platform::dispatch::assertOnQueue(timerQueue_);
    return failureCount_;
}

const std::shared_ptr<TimerSource>& QSTSyncThrottler::timer() const {
    platform::dispatch::assertOnQueue(timerQueue_);
    return timer_;
}

void QSTSyncThrottler::setTimer(std::shared_ptr<TimerSource> timer) {
    platform::dispatch::assertOnQueue(timerQueue_);
    timer_ = std::move(timer);
}

} // namespace appregistry
