/*
 * Works out the span of time a sync covers and judges tasks and events against it. The factory
 * either computes fresh bounds around the current time and saves them in the small store, or reads
 * the saved ones back, falling back to fresh bounds when there are none. Test bounds in the store
 * override both paths. The Gregorian dates and the task cutoff are derived from the bounds, so
 * they come last on each path.
 */
#include "calendarsync/JAVSyncWindow.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVTinyStore.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"

#include <chrono>

static constexpr const char* kWindowStartKey = "windowStart";
static constexpr const char* kWindowEndKey = "windowEnd";
static constexpr const char* kTestWindowStartKey = "testWindowStart";
static constexpr const char* kTestWindowEndKey = "testWindowEnd";
static constexpr const char* kEnableInfiniteWindowKey = "enableInfiniteWindow";

// Every window is computed here, one at a time, so two windows made at once never
// interleave their reads and writes of the saved bounds.
static platform::dispatch::Queue& windowQueue() {
    // Allocated once and never deleted, so the queue outlives every static object that might still
    // make a window during exit.
    static auto* queue = new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::Queue::serial("JAVSyncWindow"));
    return **queue;
}

CalAbsoluteTime JAVSyncWindow::currentAbsoluteTime() {
    auto since = platform::Clock::wallNow().time_since_epoch();
    double unix = std::chrono::duration<double>(since).count();
    return platform::Date::fromUnix(unix).secondsSinceReference();
}

JAVSyncWindow::JAVSyncWindow(std::shared_ptr<JAVTinyStore> tinyStore)
    : tinyStore_(std::move(tinyStore)) {}

std::shared_ptr<JAVSyncWindow>
JAVSyncWindow::initForFullSync(bool full, const std::shared_ptr<JAVTinyStore>& tinyStore) {
    std::shared_ptr<JAVSyncWindow> window(new JAVSyncWindow(tinyStore));
    // The caller blocks until the bounds are set, which keeps the reference captures valid and
    // means a returned window is complete. The store is read without a null check, so it must
    // exist.
    windowQueue().sync([&] {
        if (full)
            window->_setWindowToNow();
        else
            window->_loadLastSyncWindow();
    });
    return window;
}

double JAVSyncWindow::_getTestWindowStart() const {
    return tinyStore_->getDoubleValueForKey(kTestWindowStartKey, 0);
}

double JAVSyncWindow::_getTestWindowEnd() const {
    return tinyStore_->getDoubleValueForKey(kTestWindowEndKey, 0);
}

double JAVSyncWindow::_getWindowStart() const {
    return tinyStore_->getDoubleValueForKey(kWindowStartKey, 0);
}

double JAVSyncWindow::_getWindowEnd() const {
    return tinyStore_->getDoubleValueForKey(kWindowEndKey, 0);
}

bool JAVSyncWindow::_getEnableInfiniteWindow() const {
    return tinyStore_->getIntegerValueForKey(kEnableInfiniteWindowKey, 0) != 0;
}

void JAVSyncWindow::_setWindowToNow() {
    // Zero means no test window. A test window is not written to the saved bounds, so those
    // survive it unchanged.
    if (double testStart = _getTestWindowStart(); testStart != 0) {
        spanStart_ = testStart;
        spanEnd_ = _getTestWindowEnd();
    } else {
        if (_getEnableInfiniteWindow()) {
            spanStart_ = kCalDistantPast;
            spanEnd_ = kCalDistantFuture;
        } else {
            // With now at 800000000 the span runs from 799913600 to 801209600, and the task cutoff
            // below becomes 798790400, fourteen days before now.
            CalAbsoluteTime now = currentAbsoluteTime();
            spanStart_ = now - kWindowStartBeforeNow;
            spanEnd_ = now + kWindowEndAfterNow;
        }
        tinyStore_->setDoubleValue(spanStart_, kWindowStartKey);
        tinyStore_->setDoubleValue(spanEnd_, kWindowEndKey);
    }
    _computeGregorians();
    taskCutoff_ = spanStart_ - kTaskCutoffBeforeStart;
}

void JAVSyncWindow::_loadLastSyncWindow() {
    if (double testStart = _getTestWindowStart(); testStart != 0) {
        spanStart_ = testStart;
        spanEnd_ = _getTestWindowEnd();
    } else {
        spanStart_ = _getWindowStart();
        spanEnd_ = _getWindowEnd();
        // Either bound at 0 counts as never saved. The fallback also saves its result and derives
        // the dates and cutoff itself, hence the early return.
        if (spanStart_ == 0 || spanEnd_ == 0) {
            JAVDaemonLog().error(
                "Asked for incremental sync window when there was no previous sync window data");
            _setWindowToNow();
            return;
        }
    }
    _computeGregorians();
    taskCutoff_ = spanStart_ - kTaskCutoffBeforeStart;
}

void JAVSyncWindow::_computeGregorians() {
    // The zone is read once and kept, so both dates and the later occurrence searches use the same
    // one even if the device's zone changes.
    tz_ = CalTimeZoneCopyDefaultName();
    spanStartGr_ = CalAbsoluteTimeGetGregorianDate(spanStart_, tz_);
    spanEndGr_ = CalAbsoluteTimeGetGregorianDate(spanEnd_, tz_);
}

bool JAVSyncWindow::taskInWindow(const CalTaskRef& task) const {
    auto completed = CalTaskCopyCompletionDate(task);
    // An uncompleted task is in the window whatever its age; one completed exactly at the cutoff
    // still counts.
    return !completed || *completed >= taskCutoff_;
}

bool JAVSyncWindow::eventInWindow(const CalCalendarItemRef& item) const {
    switch (CalEntityGetType(item)) {
    case kCalEntityTypeTask:
        return taskInWindow(item);
    case kCalEntityTypeEvent:
        // The item's own dates are tried first, with strict comparisons: an event ending exactly
        // at the span's start does not overlap it. An event whose own dates miss may still have an
        // occurrence inside, so the search decides.
        if (CalEventGetStartDate(item) < spanEnd_ && CalEventGetEndDate(item) > spanStart_)
            return true;
        return CalEventOccurrencesExistForEventInDateRange(item, spanStartGr_, spanEndGr_, 0, tz_);
    default:
        return true;
    }
}

bool JAVSyncWindow::eventInFuture(const CalCalendarItemRef& item) const {
    switch (CalEntityGetType(item)) {
    case kCalEntityTypeTask:
        return taskInWindow(item);
    case kCalEntityTypeEvent: {
        CalAbsoluteTime now = currentAbsoluteTime();
        // Compares with the clock at the time of the call, not with the saved bounds, so the
        // answer can change during the window's life.
        if (CalEventGetEndDate(item) > now)
            return true;
        auto from = CalAbsoluteTimeGetGregorianDate(now, tz_);
        auto to = CalAbsoluteTimeGetGregorianDate(kCalDistantFuture, tz_);
        return CalEventOccurrencesExistForEventInDateRange(item, from, to, 0, tz_);
    }
    default:
        return true;
    }
}

bool JAVSyncWindow::shouldSyncBasedOnTime(CalAbsoluteTime t) const {
    // With a start of 799913600, times from 799913600 to 800086400 inclusive answer false. As the
    // start normally lies a day before the window was set, that upper limit falls a day after it.
    return t < spanStart_ || t > spanStart_ + kStalenessAfterStart;
}
