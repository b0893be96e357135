#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

namespace platform::migration {

// The migration preferences live in root's domain; the context is a file that the update or
// restore leaves for the next migration.
inline constexpr const char* kKQMigrationPreferencesDomain = "com.velbin.migration";
inline constexpr const char* kKQMigrationContextPath = "/private/var/db/migration/context.plist";
// Preference keys of the environment.
inline constexpr const char* kKQLastBuildVersionKey = "LastBuildVersion";
inline constexpr const char* kKQLastMigrationResultsKey = "LastMigrationResults";
inline constexpr const char* kKQUserDataDispositionKey = "UserDataDisposition";
inline constexpr const char* kKQContinuousIntegrationMarkerKey = "ContinuousIntegrationMarker";

// The build versions, the migration preferences and the migration context.
class KQEnvironment {
public:
    static KQEnvironment& sharedInstance();

    // The running system's build: the device-information answer "BuildVersion".
    std::optional<std::string> buildVersion() const;

    std::optional<std::string> lastBuildVersionPref() const;
    // Saved before it returns; false when it could not be.
    bool setLastBuildVersionPref(const std::optional<std::string>& version);
    platform::Value lastMigrationResultsPref() const;
    bool setLastMigrationResultsPref(const platform::Value& results);
    // Both of a run's preferences in one save of the domain.
    bool setLastMigrationPrefs(const std::optional<std::string>& version,
                               const platform::Value& results);
    platform::Value userDataDispositionPref() const;
    bool setUserDataDispositionPref(const platform::Value& disposition);
    platform::Value continuousIntegrationMarkerPref() const;

    // The context dictionary, or none when there is no readable one.
    std::optional<platform::Dictionary> context() const;
    void clearContext();

    static bool isBuildVersionEqualToBuildVersion(const std::optional<std::string>& a,
                                                  const std::optional<std::string>& b);

private:
    platform::Value preference(const char* key) const;
    bool setPreference(const char* key, const platform::Value& value);
};

} // namespace platform::migration
