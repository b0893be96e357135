/*
 * Looks up ICU zones by name or offset and picks the system zone. The choice goes from the
 * override to the zone named by $TZ and then to GMT, so systemTimeZone has a fallback when the
 * name is unknown. The override and the $TZ cache each have their own mutex, and their storage is
 * never freed, so both stay usable during static destruction.
 */
#include "platform/foundation/JXTimeZone.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex& systemZoneMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::shared_ptr<const JXTimeZone>& systemZoneOverride() {
    static auto* zone = new std::shared_ptr<const JXTimeZone>;
    return *zone;
}

// $TZ's zone, looked up again only when $TZ changes.
std::shared_ptr<const JXTimeZone> environmentZone() {
    static auto* mutex = new std::mutex;
    static auto* seen = new std::string;
    static auto* zone = new std::shared_ptr<const JXTimeZone>;
    const char* tz = std::getenv("TZ");
    std::string name(tz ? tz : "");
    std::lock_guard lock(*mutex);
    // Both the name and the zone start out empty, so an unset or empty $TZ returns null here. A
    // name ICU does not know is remembered as null too and not looked up again.
    if (name == *seen)
        return *zone;
    *seen = name;
    // POSIX allows a colon before the name, as in ":Europe/Berlin", which ICU would not recognise.
    if (!name.empty() && name[0] == ':')
        name.erase(0, 1);
    *zone = JXTimeZone::timeZoneWithName(name);
    return *zone;
}

} // namespace

std::shared_ptr<const JXTimeZone> JXTimeZone::timeZoneWithName(const std::string& name) {
    if (name.empty())
        return nullptr;
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    // ICU answers an unknown name with its "unknown" zone, which behaves like GMT, rather than
    // with null, so it has to be compared for.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return nullptr;
    return std::make_shared<const JXTimeZone>(name, std::move(zone));
}

std::shared_ptr<const JXTimeZone> JXTimeZone::timeZoneForSecondsFromGMT(int seconds) {
    // Whole minutes within ±18 h, as "GMT+0530".
    if (seconds % 60 != 0 || seconds < -18 * 3600 || seconds > 18 * 3600)
        return nullptr;
    // The sign is written apart from the digits: -19800 s gives 330 minutes and the name
    // "GMT-0530".
    const int minutes = std::abs(seconds) / 60;
    char name[16];
    std::snprintf(name, sizeof name, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    // Zero uses the plain name because isEqual compares names; "GMT+0000" would differ from GMT().
    return timeZoneWithName(seconds == 0 ? "GMT" : name);
}

std::shared_ptr<const JXTimeZone> JXTimeZone::GMT() {
    static auto* gmt = new std::shared_ptr<const JXTimeZone>(timeZoneWithName("GMT"));
    return *gmt;
}

std::shared_ptr<const JXTimeZone> JXTimeZone::systemTimeZone() {
    {
        std::lock_guard lock(systemZoneMutex());
        if (systemZoneOverride())
            return systemZoneOverride();
    }
    auto zone = environmentZone();
    return zone ? zone : GMT();
}

void JXTimeZone::setSystemTimeZone(std::shared_ptr<const JXTimeZone> zone) {
    std::lock_guard lock(systemZoneMutex());
    systemZoneOverride() = std::move(zone);
}

int JXTimeZone::secondsFromGMTForDate(Date date) const {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says that the time is UTC and not local wall time. Offsets come in milliseconds,
    // standard and daylight apart: Berlin in summer has 3600000 of each, which makes 7200 s.
    zone_->getOffset(date.unixSeconds() * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status))
        return 0;
    return (raw + dst) / 1000;
}

} // namespace platform
