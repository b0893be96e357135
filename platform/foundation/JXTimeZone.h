#pragma once

#include "platform/foundation/Date.h"

#include <memory>
#include <string>
#include <unicode/timezone.h>

namespace platform {

// A named zone of ICU's database (libstdc++ 12 has none). Immutable, so shared freely.
class JXTimeZone {
public:
    // Null for a name ICU does not know.
    static std::shared_ptr<const JXTimeZone> timeZoneWithName(const std::string& name);
    static std::shared_ptr<const JXTimeZone> timeZoneForSecondsFromGMT(int seconds);
    static std::shared_ptr<const JXTimeZone> GMT();
    // The one a test set, else $TZ's when ICU knows it, else GMT.
    static std::shared_ptr<const JXTimeZone> systemTimeZone();
    // Null returns to $TZ.
    static void setSystemTimeZone(std::shared_ptr<const JXTimeZone> zone);

    const std::string& name() const { return name_; }
    int secondsFromGMTForDate(Date date) const;
    bool isEqual(const JXTimeZone& other) const { return name_ == other.name_; }

    const icu::TimeZone& icuZone() const { return *zone_; }

    JXTimeZone(std::string name, std::unique_ptr<icu::TimeZone> zone)
        : name_(std::move(name)), zone_(std::move(zone)) {}

private:
    std::string name_;
    std::unique_ptr<const icu::TimeZone> zone_;
};

} // namespace platform
