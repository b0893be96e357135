/*
 * Converts between seconds counted from the start of 2001 and calendar fields in a named time
 * zone, with ICU doing the calendar work. Both directions build a fresh calendar for each call, so
 * calls share no state. ICU is given whole seconds only; the fraction is split off before the call
 * and added back after it.
 */
#include "platform/caldb/CalGregorian.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

static constexpr double kUnixToReference = 978307200.0;

static std::unique_ptr<icu::TimeZone> zoneNamed(const std::string& name) {
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
}

static std::unique_ptr<icu::GregorianCalendar> calendarIn(const std::string& tz) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, hence release(): a second owner here would free it twice.
    auto cal = std::make_unique<icu::GregorianCalendar>(zoneNamed(tz).release(), status);
    if (U_FAILURE(status))
        return nullptr;
    // Proleptic Gregorian: no switch to the Julian calendar in 1582.
    cal->setGregorianChange(-INFINITY, status);
    return cal;
}

std::string CalTimeZoneCopyDefaultName() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

bool CalTimeZoneNameIsKnown(const std::string& name) {
    return *zoneNamed(name) != icu::TimeZone::getUnknown();
}

CalGregorianDate CalAbsoluteTimeGetGregorianDate(CalAbsoluteTime t, const std::string& tz) {
    CalGregorianDate out{2001, 1, 1, 0, 0, 0};
    auto cal = calendarIn(tz);
    if (!cal || !std::isfinite(t))
        return out;
    UErrorCode status = U_ZERO_ERROR;
    // Floor, not truncation, keeps the fraction between 0 and 1 for times before 2001: -0.5 gives
    // whole -1 and fraction 0.5, so 23:59:59.5 on 31 December 2000 in UTC.
    double whole = std::floor(t);
    cal->setTime((whole + kUnixToReference) * 1000.0, status);
    out.year = cal->get(UCAL_EXTENDED_YEAR, status);
    out.month = int8_t(cal->get(UCAL_MONTH, status) + 1);
    out.day = int8_t(cal->get(UCAL_DATE, status));
    out.hour = int8_t(cal->get(UCAL_HOUR_OF_DAY, status));
    out.minute = int8_t(cal->get(UCAL_MINUTE, status));
    out.second = cal->get(UCAL_SECOND, status) + (t - whole);
    return out;
}

CalAbsoluteTime CalGregorianDateGetAbsoluteTime(const CalGregorianDate& date,
                                                const std::string& tz) {
    auto cal = calendarIn(tz);
    if (!cal)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // A new calendar holds the current time; without this, the present milliseconds would leak
    // into the result.
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, date.year);
    cal->set(UCAL_MONTH, date.month - 1);
    cal->set(UCAL_DATE, date.day);
    cal->set(UCAL_HOUR_OF_DAY, date.hour);
    cal->set(UCAL_MINUTE, date.minute);
    double whole = std::floor(date.second);
    cal->set(UCAL_SECOND, int32_t(whole));
    UDate ms = cal->getTime(status);
    if (U_FAILURE(status))
        return 0;
    return ms / 1000.0 - kUnixToReference + (date.second - whole);
}
