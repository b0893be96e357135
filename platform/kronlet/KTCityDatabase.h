#pragma once

#include "platform/foundation/Value.h"
#include "platform/kronlet/KTCity.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform::kronlet {

// The device path of the city database a restore installs: an array of dictionaries with
// "id" (integer), "name" and "zone" (strings) and, for a city with a place, "latitude" and
// "longitude" (numbers, degrees).
inline constexpr const char* kKTCityDatabasePath = "/System/Library/Kronlet/Cities.plist";

struct KTCityDatabaseEntry {
    int identifier = 0;
    std::string name;
    std::string timeZone;
    std::optional<KTCity> place;
};

// The cities the watch knows, read with the bounded property-list reader. An entry with a
// wrong type, an unknown zone, a duplicate id or coordinates out of range is skipped with a
// log line and the rest loads.
class KTCityDatabase {
public:
    // The database under the current device root, read again when the file changes.
    static std::shared_ptr<const KTCityDatabase> current();
    static KTCityDatabase fromPropertyList(const Value& list);

    const KTCityDatabaseEntry* entryForIdentifier(int identifier) const;
    size_t size() const { return entries_.size(); }

private:
    std::map<int, KTCityDatabaseEntry> entries_;
};

} // namespace platform::kronlet
