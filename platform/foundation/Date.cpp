#include "platform/foundation/Date.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace platform {

Date Date::fromSystemClock(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    return fromUnix(duration<double>(t.time_since_epoch()).count());
}

std::string Date::iso8601() const {
    time_t t = time_t(std::floor(unixSeconds()));
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

bool Date::parseIso8601(const std::string& text, Date& out) {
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
