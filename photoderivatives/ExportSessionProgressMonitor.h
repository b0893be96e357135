#pragma once

#include "platform/dispatch/TimerSource.h"
#include "platform/foundation/JXProgress.h"
#include "platform/media/MVAssetExportSession.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace stillforge {

// Turns an export session's progress into the 100 units of a progress object, on a timer of
// the default global queue, and carries that progress's cancel back to the session. The timer's
// handlers hold the monitor; it stops at the first firing after the export's final status.
class ExportSessionProgressMonitor
    : public std::enable_shared_from_this<ExportSessionProgressMonitor> {
public:
    static constexpr int64_t kProgressUnits = 100;
    using Interval = std::chrono::duration<double>;

    static std::shared_ptr<ExportSessionProgressMonitor>
    initWithExportSession(std::shared_ptr<platform::media::MVAssetExportSession> session,
                          Interval updateTimeInterval);

    std::shared_ptr<platform::JXProgress> progress() const;
    std::shared_ptr<platform::media::MVAssetExportSession> exportSession() const;
    bool isMonitoring() const;

    void updateTimerDidFire();
    void stopMonitoring();

    explicit ExportSessionProgressMonitor(
        std::shared_ptr<platform::media::MVAssetExportSession> session);

private:
    void setupTimerWithUpdateInterval(Interval interval);

    mutable std::mutex lock_;
    std::shared_ptr<platform::JXProgress> progress_;
    std::shared_ptr<platform::media::MVAssetExportSession> exportSession_;
    std::shared_ptr<platform::dispatch::TimerSource> timerSource_;
};

} // namespace stillforge
