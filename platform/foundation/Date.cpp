/*
 * Turns dates into the property-list text form and back. Parsing has two routes: text that fits
 * the digit pattern is computed with calendar arithmetic alone, and the rest goes through sscanf
 * and timegm. Both refuse impossible fields and finish in fromUnix, which shifts to the 2001
 * epoch.
 */
#include "platform/foundation/Date.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace platform {

Date Date::fromSystemClock(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    return fromUnix(duration<double>(t.time_since_epoch()).count());
}

std::string Date::iso8601() const {
    // Floor, not truncation, keeps times before 1970 in the right second: -0.5 becomes -1, which
    // prints as 1969-12-31T23:59:59Z.
    time_t t = time_t(std::floor(unixSeconds()));
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
static int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March, so the leap day comes last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years: -1 falls in era -1 as year
    // 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yearOfEra = y - era * 400;
    // With March as month 0, the first term gives the days before each month: 0 for March, 31 for
    // April, 61 for May.
    int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 2001-01-01, y is 2000, era 5 and dayOfEra 306: 730485 + 306 - 719468 = 11323 days, or
    // 978307200 seconds, the reference offset.
    return era * 146097 + dayOfEra - 719468;
}

static int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// The form every writer produces, read without the C library; it accepts and refuses exactly
// what the general path below does for such text.
static bool parseDigitsForm(const std::string& text, Date& out) {
    auto number = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    int y = number(0, 4), mo = number(5, 2), d = number(8, 2);
    int h = number(11, 2), mi = number(14, 2), s = number(17, 2);
    // The month is tested before daysInMonth uses it as an index.
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
        return false;
    int64_t t = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    out = Date::fromUnix(double(t));
    return true;
}

// All digits where digits belong.
static bool hasDigitsShape(const std::string& text) {
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != sizeof kShape - 1)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i])
            return false;
    }
    return true;
}

bool Date::parseIso8601(const std::string& text, Date& out) {
    if (hasDigitsShape(text))
        return parseDigitsForm(text, out);
    // consumed stays 0 unless the final Z matched, as sscanf reports 6 even without it.
    // Space-padded fields such as "2001- 1- 1T 0: 0: 0Z" come this way and pass.
    int y, mo, d, h, mi, s, consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &y, &mo, &d, &h, &mi, &s,
                    &consumed) != 6 ||
        size_t(consumed) != text.size() || text.size() != 20)
        return false;
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    time_t t = timegm(&tm);
    // timegm normalises impossible fields (February 31st); refuse them instead.
    struct tm check {};
    gmtime_r(&t, &check);
    if (check.tm_year != y - 1900 || check.tm_mon != mo - 1 || check.tm_mday != d ||
        check.tm_hour != h || check.tm_min != mi || check.tm_sec != s)
        return false;
    out = fromUnix(double(t));
    return true;
}

} // namespace platform
