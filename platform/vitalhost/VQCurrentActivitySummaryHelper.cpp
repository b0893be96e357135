/*
 * Works out which local day is today and reads that day's summary from the health store. The two
 * overrides and the no-summary flag share one mutex; todayActivitySummary checks the flag, then
 * asks todayIndex for the day.
 */
#include "platform/vitalhost/VQCurrentActivitySummaryHelper.h"

#include "platform/dispatch/Clock.h"
#include "platform/health/VTHealthStore.h"

#include <cmath>

using platform::Date;
using platform::JXTimeZone;

int64_t VQCurrentActivitySummaryHelper::todayIndex() const {
    std::lock_guard lock(mutex_);
    const Date date =
        dateOverride_ ? *dateOverride_ : Date::fromSystemClock(platform::Clock::wallNow());
    const auto zone = zoneOverride_ ? zoneOverride_ : JXTimeZone::systemTimeZone();
    // Day 0 is 1 January 2001, the reference date's day.
    const double local = date.secondsSinceReference() + zone->secondsFromGMTForDate(date);
    // The cast alone would round toward zero: an hour before day 0, local is -3600 and floor gives
    // -1, not 0. In a zone an hour ahead, 82800 + 3600 = 86400 is already day 1.
    return int64_t(std::floor(local / 86400.0));
}

std::optional<VTActivitySummary> VQCurrentActivitySummaryHelper::todayActivitySummary() const {
    {
        // The lock ends with this block because todayIndex takes the same mutex, which is not
        // recursive.
        std::lock_guard lock(mutex_);
        if (answersNoSummary_)
            return std::nullopt;
    }
    const int64_t index = todayIndex();
    VTActivitySummary summary =
        VTHealthStore::vgui_sharedHealthStoreForSpindra()->summaryForDayIndex(index);
    summary._setActivitySummaryIndex(index);
    return summary;
}

void VQCurrentActivitySummaryHelper::setDateOverride(std::optional<Date> date) {
    std::lock_guard lock(mutex_);
    dateOverride_ = date;
}

void VQCurrentActivitySummaryHelper::setTimezoneOverride(std::shared_ptr<const JXTimeZone> zone) {
    std::lock_guard lock(mutex_);
    zoneOverride_ = std::move(zone);
}

void VQCurrentActivitySummaryHelper::setAnswersNoSummary(bool none) {
    std::lock_guard lock(mutex_);
    answersNoSummary_ = none;
}
