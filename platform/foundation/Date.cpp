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
    int y, mo, d, h = 0, mi = 0, s = 0;
    char tail[8] = {};
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%7s", &y, &mo, &d, &h, &mi, &s, tail);
    if (n < 3)
        return false;
    if (n == 3) {
        if (text.size() != 10)
            return false;
    } else if (n != 7 || std::string(tail) != "Z") {
        return false;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 ||
        s < 0)
        return false;
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    out = fromUnix(double(timegm(&tm)));
    return true;
}

} // namespace platform
