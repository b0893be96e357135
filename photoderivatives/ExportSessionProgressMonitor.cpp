/*
 * Polls an export session from a timer and copies its state into a progress object. The factory
 * builds the monitor and starts the timer; each firing reads the session's status, and a final
 * status cancels the timer, whose cancel handler then drops the session and the progress. The
 * mutex guards the three pointers, which callers and timer handlers may touch from different
 * threads.
 */
#include "photoderivatives/ExportSessionProgressMonitor.h"

#include "platform/dispatch/Queue.h"

namespace stillforge {

namespace dispatch = platform::dispatch;
namespace media = platform::media;

std::shared_ptr<ExportSessionProgressMonitor> ExportSessionProgressMonitor::initWithExportSession(
    std::shared_ptr<media::MVAssetExportSession> session, Interval updateTimeInterval) {
    auto monitor = std::make_shared<ExportSessionProgressMonitor>(std::move(session));
    // Done after make_shared, not in the constructor, because shared_from_this needs an owning
    // shared_ptr to exist.
    monitor->setupTimerWithUpdateInterval(updateTimeInterval);
    return monitor;
}

ExportSessionProgressMonitor::ExportSessionProgressMonitor(
    std::shared_ptr<media::MVAssetExportSession> session)
    : progress_(platform::JXProgress::discreteProgressWithTotalUnitCount(kProgressUnits)),
      exportSession_(std::move(session)) {}

std::shared_ptr<platform::JXProgress> ExportSessionProgressMonitor::progress() const {
    std::lock_guard lock(lock_);
    return progress_;
}

std::shared_ptr<media::MVAssetExportSession> ExportSessionProgressMonitor::exportSession() const {
    std::lock_guard lock(lock_);
    return exportSession_;
}

bool ExportSessionProgressMonitor::isMonitoring() const {
    std::lock_guard lock(lock_);
    return timerSource_ != nullptr;
}

void ExportSessionProgressMonitor::setupTimerWithUpdateInterval(Interval interval) {
    auto timer = dispatch::TimerSource::create(dispatch::globalQueue(dispatch::QoS::Default));
    auto step = std::chrono::duration_cast<platform::Clock::Duration>(interval);
    timer->setTimer(platform::Clock::Duration::zero(), step, step / 2);
    // The handlers hold the monitor until the timer is cancelled.
    auto self = shared_from_this();
    timer->setEventHandler([self] { self->updateTimerDidFire(); });
    timer->setCancelHandler([self] {
        std::lock_guard lock(self->lock_);
        self->exportSession_ = nullptr;
        self->progress_ = nullptr;
    });
    {
        // Stored before resume, so that a firing that comes at once finds the timer to stop.
        std::lock_guard lock(lock_);
        timerSource_ = timer;
    }
    timer->resume();
}

void ExportSessionProgressMonitor::updateTimerDidFire() {
    // Both are copied under the lock and used outside it, so they outlive a cancel handler that
    // clears the members meanwhile.
    auto session = exportSession();
    auto progress = this->progress();
    if (!session || !progress)
        return;
    switch (session->status()) {
    case media::MVAssetExportSessionStatusCompleted:
        // Finished, so the caller's progress ends at its total.
        progress->setCompletedUnitCount(kProgressUnits);
        stopMonitoring();
        break;
    case media::MVAssetExportSessionStatusFailed:
    case media::MVAssetExportSessionStatusCancelled:
        // The count stays where the last firing left it.
        stopMonitoring();
        break;
    case media::MVAssetExportSessionStatusExporting:
        // The fraction is truncated: 0.375 gives 37 units.
        progress->setCompletedUnitCount(int64_t(session->progress() * float(kProgressUnits)));
        if (progress->isCancelled())
            session->cancelExport();
        break;
    default:
        break;
    }
}

void ExportSessionProgressMonitor::stopMonitoring() {
    std::shared_ptr<dispatch::TimerSource> timer;
    {
        std::lock_guard lock(lock_);
        // Taken out under the lock, so a second call finds null and does nothing. The cancel comes
        // after the lock is released, because the cancel handler locks the same non-recursive
        // mutex.
        timer = std::move(timerSource_);
        timerSource_ = nullptr;
    }
    if (timer)
        timer->cancel();
}

} // namespace stillforge
