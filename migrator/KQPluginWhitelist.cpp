#include "migrator/KQPluginWhitelist.h"

#include "migrator/KQPluginSpecifier.h"

#include <span>

namespace carryover {

namespace {

struct SpecifierRow {
    const char* identifier;
    double estimate = 0; // 0: none
    double timeout = 0;  // 0: none
};

constexpr double kQuick = kKQPSDefaultTimeoutForQuickPlugins;

// Plug-ins of the device as a whole, run before any user's.
constexpr SpecifierRow kUserAgnosticRows[] = {
    {"com.velbin.migration.systemkeybag"},         {"com.velbin.migration.devicesettings"},
    {"com.velbin.migration.installation", 10},     {"com.velbin.migration.systemcontainers"},
    {"com.velbin.migration.systemkeychain"},       {"com.velbin.migration.radios"},
    {"com.velbin.migration.networkconfiguration"}, {"com.velbin.migration.timezone"},
    {"com.velbin.migration.softwareupdate"},       {"com.velbin.migration.diagnostics"},
};

// Plug-ins of the user's data, in the order their data depends on each other.
constexpr SpecifierRow kUserSpecificRows[] = {
    {"com.velbin.migration.usercontainers"},              // 1
    {"com.velbin.migration.preferences", 0, kQuick},      // 2
    {"com.velbin.migration.accounts"},                    // 3
    {"com.velbin.migration.userkeychain"},                // 4
    {"com.velbin.migration.contacts", 5},                 // 5
    {"com.velbin.migration.favorites", 0, kQuick},        // 6
    {"com.velbin.migration.recents", 0, kQuick},          // 7
    {"com.velbin.migration.calendars"},                   // 8
    {"com.velbin.migration.reminders"},                   // 9
    {"com.velbin.migration.alarms", 0, kQuick},           // 10
    {"com.velbin.migration.worldclock", 0, kQuick},       // 11
    {"com.velbin.migration.timers", 0, kQuick},           // 12
    {"com.velbin.migration.stopwatch", 0, kQuick},        // 13
    {"com.velbin.migration.browserhistory"},              // 14
    {"com.velbin.migration.browserbookmarks"},            // 15
    {"com.velbin.migration.readinglist", 0, kQuick},      // 16
    {"com.velbin.migration.medialibrary"},                // 17
    {"com.velbin.migration.playlists", 0, kQuick},        // 18
    {"com.velbin.migration.photolibrary"},                // 19
    {"com.velbin.migration.messages"},                    // 20
    {"com.velbin.migration.mail"},                        // 21
    {"com.velbin.migration.notes"},                       // 22
    {"com.velbin.migration.voicememos", 0, kQuick},       // 23
    {"com.velbin.migration.weather", 0, kQuick},          // 24
    {"com.velbin.migration.stocks", 0, kQuick},           // 25
    {"com.velbin.migration.maps", 0, kQuick},             // 26
    {"com.velbin.migration.locationservices", 0, kQuick}, // 27
    {"com.velbin.migration.wallet", 0, kQuick},           // 28
    {"com.velbin.migration.passes", 0, kQuick},           // 29
    {"com.velbin.migration.health"},                      // 30
    {"com.velbin.migration.activityrings", 0, kQuick},    // 31
    {"com.velbin.migration.workouts", 0, kQuick},         // 32
    {"com.velbin.migration.heartrate", 0, kQuick},        // 33
    {"com.velbin.migration.sleep", 0, kQuick},            // 34
    {"com.velbin.migration.appdata"},                     // 35
    {"com.velbin.migration.appgroups", 0, kQuick},        // 36
    {"com.velbin.migration.extensions", 0, kQuick},       // 37
    {"com.velbin.migration.complications", 0, kQuick},    // 38
    {"com.velbin.migration.watchfaces", 5},               // 39
    {"com.velbin.migration.homescreen"},                  // 40
    {"com.velbin.migration.notifications"},               // 41
    {"com.velbin.migration.bulletins"},                   // 42
    {"com.velbin.migration.donotdisturb", 0, kQuick},     // 43
    {"com.velbin.migration.voiceassistant"},              // 44
    {"com.velbin.migration.dictation", 0, kQuick},        // 45
    {"com.velbin.migration.keyboard"},                    // 46
    {"com.velbin.migration.textreplacement", 0, kQuick},  // 47
    {"com.velbin.migration.accessibility"},               // 48
    {"com.velbin.migration.languages"},                   // 49
    {"com.velbin.migration.privacyconsent", 0, 60},       // 50
    {"com.velbin.migration.screentime", 0, kQuick},       // 51
    {"com.velbin.migration.familysharing", 0, kQuick},    // 52
    {"com.velbin.migration.cloudsync"},                   // 53
    {"com.velbin.migration.companionsync", 5},            // 54
    {"com.velbin.migration.pairing", 0, kQuick},          // 55
    {"com.velbin.migration.appconnectivity", 0, kQuick},  // 56
    {"com.velbin.migration.sounds", 0, kQuick},           // 57
    {"com.velbin.migration.haptics", 0, kQuick},          // 58
    {"com.velbin.migration.wallpapers", 0, kQuick},       // 59
    {"com.velbin.migration.fonts"},                       // 60
    {"com.velbin.migration.storage", 0, kQuick},          // 61
    {"com.velbin.migration.usagehistory", 0, kQuick},     // 62
    {"com.velbin.migration.analytics", 0, kQuick},        // 63
    {"com.velbin.migration.cleanup"},                     // 64
};

platform::Array specifiersOf(std::span<const SpecifierRow> rows) {
    platform::Array specifiers;
    specifiers.reserve(rows.size());
    for (const SpecifierRow& row : rows) {
        platform::Dictionary specifier{{kKQPSKeyID, row.identifier}};
        if (row.estimate > 0)
            specifier[kKQPSKeyEstimate] = row.estimate;
        if (row.timeout > 0)
            specifier[kKQPSKeyTimeout] = row.timeout;
        specifiers.push_back(std::move(specifier));
    }
    return specifiers;
}

} // namespace

const platform::Array& KQPluginWhitelist::orderedUserAgnosticPluginSpecifiers() {
    static const platform::Array* table = new platform::Array(specifiersOf(kUserAgnosticRows));
    return *table;
}

const platform::Array& KQPluginWhitelist::orderedUserSpecificPluginSpecifiers() {
    static const platform::Array* table = new platform::Array(specifiersOf(kUserSpecificRows));
    return *table;
}

} // namespace carryover
