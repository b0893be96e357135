#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::kronlet {

inline constexpr const char* kKronletDomain = "com.velbin.kronlet";
inline constexpr const char* kDefaultCityAddedKey = "DefaultCityAdded";
// The wearer's cities in order, as database ids, and a counter every edit moves on.
inline constexpr const char* kCityIdentifiersKey = "CityIdentifiers";
inline constexpr const char* kCitiesGenerationKey = "CitiesGeneration";
inline constexpr const char* kWorldClockPreferencesChangedNotification =
    "MirlKronletWorldClockPreferencesChangedNotification";

// The wearer's list in the world clock's preference domain, shared by every process that
// shows or edits it.
class WorldClockPreferences {
public:
    struct List {
        std::vector<int> identifiers;
        int64_t generation = 0;
        bool operator==(const List&) const = default;
    };

    // Entries that are not positive integers are skipped with a log line.
    static List read();
    // Saves the list with the next generation, then posts the change to every process; false
    // (nothing posted) when it could not be saved.
    static bool write(const std::vector<int>& identifiers);
};

} // namespace platform::kronlet
