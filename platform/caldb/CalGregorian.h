#pragma once

// Gregorian dates and time zones for the calendar database, through ICU.

#include <cstdint>
#include <string>

struct CalGregorianDate {
    int32_t year;
    int8_t month; // 1-12
    int8_t day;   // 1-31
    int8_t hour;
    int8_t minute;
    double second;
};

// Seconds since 2001-01-01 00:00:00 UTC.
using CalAbsoluteTime = double;

// The distant past and future: 64 billion seconds (about 2,028 years) either side of the
// reference date.
inline constexpr CalAbsoluteTime kCalDistantPast = -64000000000.0;
inline constexpr CalAbsoluteTime kCalDistantFuture = 64000000000.0;

// The process's default time zone (TZ, else the system's), as its name.
std::string CalTimeZoneCopyDefaultName();
// A time-zone name ICU knows; unknown names read as "Etc/Unknown" (UTC) in the calls below.
bool CalTimeZoneNameIsKnown(const std::string& name);

CalGregorianDate CalAbsoluteTimeGetGregorianDate(CalAbsoluteTime t, const std::string& tz);
// Fields out of range roll over (month 13 is January of the next year).
CalAbsoluteTime CalGregorianDateGetAbsoluteTime(const CalGregorianDate& date,
                                                const std::string& tz);
