/*
 * Does Gregorian calendar arithmetic by loading a date into an ICU calendar, reading or changing
 * its fields, and converting the result back. The ICU object is mutable and built on demand, then
 * reused by later calls, so a method that needs it goes through calendar(), which hands over the
 * pointer together with the held lock. A zone or locale change causes a rebuild at the next use.
 * The mutex is not recursive, so methods built from others, such as dateBySettingHour, call them
 * without holding it.
 */
#include "platform/foundation/JXCalendar.h"

#include "platform/foundation/JXLocale.h"

#include <cmath>
#include <unicode/gregocal.h>

namespace platform {

namespace {

std::unique_ptr<icu::GregorianCalendar> icuCalendar(const JXTimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(
        zone.icuZone(), icu::Locale(JXLocale::currentLocaleIdentifier().c_str()), status);
    if (U_FAILURE(status))
        return nullptr;
    // Puts the Julian changeover infinitely far back, so Gregorian rules apply to early dates too
    // instead of ICU's default switch in October 1582.
    cal->setGregorianChange(-INFINITY, status);
    // These options settle wall times that a clock change makes ambiguous. If clocks jump from
    // 02:00 to 03:00, 02:30 becomes 03:00; if an hour repeats, its first occurrence is taken.
    cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return cal;
}

// ICU counts milliseconds since 1970, Date::unixSeconds() seconds.
UDate toUDate(Date d) {
    return d.unixSeconds() * 1000.0;
}

Date fromUDate(UDate u) {
    return Date::fromUnix(u / 1000.0);
}

struct UnitField {
    JXCalendarUnit unit;
    UCalendarDateFields field;
};

constexpr UnitField kFields[] = {
    {JXCalendarUnitEra, UCAL_ERA},          {JXCalendarUnitYear, UCAL_YEAR},
    {JXCalendarUnitMonth, UCAL_MONTH},      {JXCalendarUnitDay, UCAL_DATE},
    {JXCalendarUnitHour, UCAL_HOUR_OF_DAY}, {JXCalendarUnitMinute, UCAL_MINUTE},
    {JXCalendarUnitSecond, UCAL_SECOND},    {JXCalendarUnitWeekday, UCAL_DAY_OF_WEEK},
};

// Every unit in kFields has a case here, which is why the loops over that table dereference the
// result without a null check. A unit added to the table needs a case as well.
std::optional<int>* member(JXDateComponents& c, JXCalendarUnit unit) {
    switch (unit) {
    case JXCalendarUnitEra:
        return &c.era;
    case JXCalendarUnitYear:
        return &c.year;
    case JXCalendarUnitMonth:
        return &c.month;
    case JXCalendarUnitDay:
        return &c.day;
    case JXCalendarUnitHour:
        return &c.hour;
    case JXCalendarUnitMinute:
        return &c.minute;
    case JXCalendarUnitSecond:
        return &c.second;
    case JXCalendarUnitWeekday:
        return &c.weekday;
    }
    return nullptr;
}

// ICU counts months from 0.
int toIcu(JXCalendarUnit unit, int value) {
    return unit == JXCalendarUnitMonth ? value - 1 : value;
}

int fromIcu(JXCalendarUnit unit, int value) {
    return unit == JXCalendarUnitMonth ? value + 1 : value;
}

} // namespace

// The returned pointer may be used only while the caller's lock is held, since another thread
// could otherwise change the fields or replace the object. It is null when ICU could not build a
// calendar, and the next call then tries again.
icu::GregorianCalendar* JXCalendar::calendar(std::unique_lock<std::mutex>& lock) const {
    lock = std::unique_lock(mutex_);
    // Read before building: if the locale changes during the build, the older number is stored and
    // the next call rebuilds.
    const uint64_t generation = JXLocale::generation();
    if (!icu_ || generation != icuLocaleGeneration_) {
        icu_ = icuCalendar(*zone_);
        icuLocaleGeneration_ = generation;
    }
    return icu_.get();
}

std::shared_ptr<JXCalendar> JXCalendar::currentCalendar() {
    return std::shared_ptr<JXCalendar>(new JXCalendar(JXTimeZone::systemTimeZone()));
}

std::shared_ptr<JXCalendar> JXCalendar::calendarWithIdentifier(const std::string& identifier) {
    if (identifier != JXCalendarIdentifierGregorian)
        return nullptr;
    return currentCalendar();
}

void JXCalendar::setTimeZone(std::shared_ptr<const JXTimeZone> zone) {
    if (!zone)
        return;
    std::lock_guard lock(mutex_);
    zone_ = std::move(zone);
    // The cached calendar still carries the old zone; dropping it makes the next calendar() call
    // build one with the new zone.
    icu_.reset();
}

// Follows ICU's numbering, where 1 is Sunday, which is also the fallback without a calendar.
int JXCalendar::firstWeekday() const {
    std::unique_lock<std::mutex> lock;
    auto* cal = calendar(lock);
    return cal ? int(cal->getFirstDayOfWeek()) : 1;
}

Date JXCalendar::startOfUnit(JXCalendarUnit unit, Date date) const {
    if (!std::isfinite(date.secondsSinceReference()))
        return date;
    // Below an hour every zone's boundaries are the instant's own (offsets are whole minutes).
    if (unit == JXCalendarUnitSecond || unit == JXCalendarUnitMinute) {
        const double step = unit == JXCalendarUnitSecond ? 1.0 : 60.0;
        std::shared_ptr<const JXTimeZone> zone;
        {
            std::lock_guard lock(mutex_);
            // Holding its own reference keeps the zone alive if setTimeZone replaces it after the
            // lock is released.
            zone = zone_;
        }
        const int offset = zone->secondsFromGMTForDate(date);
        // Rounds in local time, then returns to UTC. For a minute, 125 s at offset 3600 becomes
        // 3725, floors to 3720 and yields 120. floor, unlike truncation, also moves dates before
        // 1970 to the earlier boundary.
        return Date::fromUnix(std::floor((date.unixSeconds() + offset) / step) * step - offset);
    }
    std::unique_lock<std::mutex> lock;
    auto* cal = calendar(lock);
    if (!cal)
        return date;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(date), status);
    // The extended year runs on through zero and negative numbers, so it identifies the year
    // without the era, which clear() wipes.
    const int year = cal->get(UCAL_EXTENDED_YEAR, status);
    const int month = cal->get(UCAL_MONTH, status);
    const int day = cal->get(UCAL_DATE, status);
    const int hour = cal->get(UCAL_HOUR_OF_DAY, status);
    const bool keepsMonth = unit != JXCalendarUnitEra && unit != JXCalendarUnitYear;
    // Fields smaller than the unit fall back to their first value. For 17 May 14:20, a month gives
    // 1 May 00:00, a day 17 May 00:00 and an hour 17 May 14:00. A weekday is handled like a day.
    const bool keepsDay = keepsMonth && unit != JXCalendarUnitMonth;
    // Rebuilt from wall-time fields, so a skipped or repeated midnight resolves by the options.
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, year);
    cal->set(UCAL_MONTH, keepsMonth ? month : 0);
    cal->set(UCAL_DATE, keepsDay ? day : 1);
    cal->set(UCAL_HOUR_OF_DAY, unit == JXCalendarUnitHour ? hour : 0);
    const UDate out = cal->getTime(status);
    return U_FAILURE(status) ? date : fromUDate(out);
}

// Compares the starts of the units that hold the two dates, so 09:00 and 17:00 on one day are the
// same by day but ordered by hour.
JXComparisonResult JXCalendar::compareDate(Date a, Date b, JXCalendarUnit unit) const {
    const Date ta = startOfUnit(unit, a);
    const Date tb = startOfUnit(unit, b);
    if (ta < tb)
        return JXComparisonResult::Ascending;
    if (tb < ta)
        return JXComparisonResult::Descending;
    return JXComparisonResult::Same;
}

std::optional<Date> JXCalendar::dateBySettingHour(int hour, int minute, int second, Date date,
                                                  unsigned) const {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    // Keeps only the calendar day, era included, so the time of day in date has no influence on
    // the result.
    JXDateComponents c = components(
        JXCalendarUnitEra | JXCalendarUnitYear | JXCalendarUnitMonth | JXCalendarUnitDay, date);
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    return dateFromComponents(c);
}

JXDateComponents JXCalendar::components(unsigned units, Date date) const {
    JXDateComponents out;
    std::unique_lock<std::mutex> lock;
    auto* cal = calendar(lock);
    if (!cal || !std::isfinite(date.secondsSinceReference()))
        return out;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(date), status);
    // units is a bit mask; a member whose bit is not set stays empty.
    for (const UnitField& f : kFields)
        if (units & f.unit)
            *member(out, f.unit) = fromIcu(f.unit, cal->get(f.field, status));
    if (U_FAILURE(status))
        return {};
    return out;
}

std::optional<Date> JXCalendar::dateFromComponents(const JXDateComponents& components) const {
    std::unique_lock<std::mutex> lock;
    auto* cal = calendar(lock);
    if (!cal)
        return std::nullopt;
    cal->clear();
    // After clear(), ICU would take a missing year as 1970; this makes it year 1 unless the
    // components give one.
    cal->set(UCAL_YEAR, 1);
    cal->set(UCAL_DATE, 1);
    JXDateComponents c = components;
    for (const UnitField& f : kFields)
        if (f.unit != JXCalendarUnitWeekday && member(c, f.unit)->has_value())
            cal->set(f.field, toIcu(f.unit, **member(c, f.unit)));
    UErrorCode status = U_ZERO_ERROR;
    const UDate out = cal->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromUDate(out);
}

std::optional<Date> JXCalendar::dateByAddingUnit(JXCalendarUnit unit, int value, Date date) const {
    std::unique_lock<std::mutex> lock;
    auto* cal = calendar(lock);
    if (!cal)
        return std::nullopt;
    for (const UnitField& f : kFields) {
        // Takes a single unit; a combination of bits matches no entry and ends in an empty result.
        if (f.unit != unit)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        cal->setTime(toUDate(date), status);
        // ICU carries into larger fields and pins the day to the month's length: 31 January 2024
        // plus one month is 29 February.
        cal->add(f.field, value, status);
        const UDate out = cal->getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        return fromUDate(out);
    }
    return std::nullopt;
}

Date JXCalendar::startOfDayForDate(Date date) const {
    return startOfUnit(JXCalendarUnitDay, date);
}

} // namespace platform
