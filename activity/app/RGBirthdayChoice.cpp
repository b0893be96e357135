/*
 * Holds the birthday taken from a date picker and refuses a date later than the moment the object
 * was made. Preloading moves the picker first and then goes through the same check as a user's
 * pick.
 */
#include "activity/app/RGBirthdayChoice.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/JXCalendar.h"

namespace ringdial {

namespace {

constexpr int kDefaultAgeYears = 30;

platform::Date now() {
    return platform::Date::fromSystemClock(platform::Clock::wallNow());
}

} // namespace

RGBirthdayChoice::RGBirthdayChoice() : maxDate_(now()) {}

void RGBirthdayChoice::preload(platform::ui::VUDatePicker& picker,
                               const std::optional<platform::Date>& date) {
    platform::Date start = date.value_or(platform::Date{});
    if (!date)
        start = platform::JXCalendar::currentCalendar()
                    ->dateByAddingUnit(platform::JXCalendarUnitYear, -kDefaultAgeYears, now())
                    .value_or(now());
    picker.setDate(start);
    pick(picker, start);
}

void RGBirthdayChoice::pick(platform::ui::VUDatePicker& picker, const platform::Date& date) {
    // A date equal to the limit passes; only a later one is refused.
    if (date > maxDate_) {
        if (birthday_)
            picker.setDate(*birthday_);
        return;
    }
    birthday_ = date;
}

} // namespace ringdial
