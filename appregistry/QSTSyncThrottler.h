#pragma once

#include "appregistry/QSTSyncSignalSource.h"
#include "appregistry/QSTThrottlingPolicy.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/TimerSource.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace appregistry {

class QSTSyncThrottler;

class QSTSyncThrottlerDelegate {
public:
    virtual ~QSTSyncThrottlerDelegate() = default;
    // syncThrottler:didScheduleRetryWithTimeout:, on the throttler's timer queue; seconds.
    virtual void syncThrottler(QSTSyncThrottler& throttler, double timeout) = 0;
};

// Arms one retry timer after a failed session and lets the retry source report once it has
// run out and no session holds the source. The retry source reports only while none of its
// suspension levels is held: one per running session, one per armed timer, and one for the
// length of scheduleRetry(). Every field lives on timerQueue(); nothing there waits for
// another queue, so callers may wait for it.
class QSTSyncThrottler : public std::enable_shared_from_this<QSTSyncThrottler> {
public:
    static std::shared_ptr<QSTSyncThrottler>
    initWithSyncSignalSource(std::shared_ptr<QSTSyncSignalSource> source,
                             std::unique_ptr<QSTThrottlingPolicy> throttlingPolicy);
    ~QSTSyncThrottler();
    QSTSyncThrottler(const QSTSyncThrottler&) = delete;
    QSTSyncThrottler& operator=(const QSTSyncThrottler&) = delete;

    // Posted to the timer queue: a session holds the source, drops its pending report and
    // cancels an armed retry.
    void syncDidBegin();
    // Posted: counts the failure (or starts over on success) and releases the session's level.
    void syncDidComplete(bool success);
    // Waits for the timer queue: arms a retry for the failures counted so far, unless the
    // policy refuses; `reset` asks for a reset report.
    void scheduleRetry(bool reset);
    // On the timer queue, from a timer's cancel handler.
    void cleanupTimer(const std::shared_ptr<platform::dispatch::TimerSource>& timer);

    const std::shared_ptr<QSTSyncSignalSource>& source() const { return source_; }
    const QSTThrottlingPolicy& throttlingPolicy() const { return *throttlingPolicy_; }
    std::shared_ptr<QSTSyncThrottlerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<QSTSyncThrottlerDelegate> delegate);
    const std::shared_ptr<platform::dispatch::Queue>& timerQueue() const { return timerQueue_; }
    // On the timer queue.
    uint32_t failureCount() const;
    const std::shared_ptr<platform::dispatch::TimerSource>& timer() const;
    void setTimer(std::shared_ptr<platform::dispatch::TimerSource> timer);

private:
    QSTSyncThrottler(std::shared_ptr<QSTSyncSignalSource> source,
                     std::unique_ptr<QSTThrottlingPolicy> throttlingPolicy);
    void armTimer(bool reset);

    uint32_t failureCount_ = 0;
    std::shared_ptr<platform::dispatch::Queue> timerQueue_;
    std::shared_ptr<QSTSyncSignalSource> source_;
    std::unique_ptr<QSTThrottlingPolicy> throttlingPolicy_;
    mutable std::mutex delegateLock_; // set from any thread, read on the timer queue
    std::weak_ptr<QSTSyncThrottlerDelegate> delegate_;
    std::shared_ptr<platform::dispatch::TimerSource> timer_;
};

} // namespace appregistry
