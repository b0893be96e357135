#pragma once

#include "platform/caldb/CalGregorian.h"
#include "platform/caldb/CalendarDatabase.h"

#include <memory>
#include <string>

class JAVTinyStore;

// The slice of time the watch mirrors: from a day before the moment the window was set to
// fourteen days after it, and tasks completed at most fourteen days before it. A full sync
// sets the window to now and saves it in the small store; a delta sync judges against the
// saved one. A window keeps its bounds once made.
class JAVSyncWindow {
public:
    static constexpr double kWindowStartBeforeNow = 86400;    // 1 day
    static constexpr double kWindowEndAfterNow = 1209600;     // 14 days
    static constexpr double kTaskCutoffBeforeStart = 1123200; // 13 days
    static constexpr double kStalenessAfterStart = 172800;    // 2 days

    static std::shared_ptr<JAVSyncWindow>
    initForFullSync(bool full, const std::shared_ptr<JAVTinyStore>& tinyStore);

    bool eventInWindow(const CalCalendarItemRef& item) const;
    bool eventInFuture(const CalCalendarItemRef& item) const;
    bool shouldSyncBasedOnTime(CalAbsoluteTime t) const;

    double spanStart() const { return spanStart_; }
    double spanEnd() const { return spanEnd_; }
    double taskCutoff() const { return taskCutoff_; }
    void setSpanStart(double v) { spanStart_ = v; }
    void setSpanEnd(double v) { spanEnd_ = v; }
    void setTaskCutoff(double v) { taskCutoff_ = v; }

    const std::string& timeZone() const { return tz_; }
    const CalGregorianDate& spanStartGregorian() const { return spanStartGr_; }
    const CalGregorianDate& spanEndGregorian() const { return spanEndGr_; }

    // Seconds since 2001-01-01 00:00:00 UTC, from the platform clock.
    static CalAbsoluteTime currentAbsoluteTime();

private:
    explicit JAVSyncWindow(std::shared_ptr<JAVTinyStore> tinyStore);

    double _getTestWindowStart() const;
    double _getTestWindowEnd() const;
    double _getWindowStart() const;
    double _getWindowEnd() const;
    bool _getEnableInfiniteWindow() const;
    void _setWindowToNow();
    void _loadLastSyncWindow();
    void _computeGregorians();
    bool taskInWindow(const CalTaskRef& task) const;

    double spanStart_ = 0;
    double spanEnd_ = 0;
    double taskCutoff_ = 0;
    std::string tz_;
    CalGregorianDate spanStartGr_{};
    CalGregorianDate spanEndGr_{};
    std::shared_ptr<JAVTinyStore> tinyStore_;
};
