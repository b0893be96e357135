/*
 * Builds the last-results dictionary and reads it back, treating stored values of the wrong shape
 * as missing or unsuccessful.
 */
#include "platform/migration/KQLastMigrationResults.h"

// Without a build version the entry is left out, not stored empty: success alone gives one entry,
// for which kqlmr_buildVersion returns nullopt.
platform::Dictionary
kqlmr_lastMigrationResultsWithSuccess(bool success,
                                      const std::optional<std::string>& buildVersion) {
    platform::Dictionary results{{kKQLastMigrationResultsSuccessKey, success}};
    if (buildVersion)
        results[kKQLastMigrationResultsBuildVersionKey] = *buildVersion;
    return results;
}

std::optional<std::string> kqlmr_buildVersion(const platform::Value& results) {
    if (!results.isDictionary())
        return std::nullopt;
    auto it = results.asDictionary().find(kKQLastMigrationResultsBuildVersionKey);
    if (it == results.asDictionary().end() || !it->second.isString())
        return std::nullopt;
    return it->second.asString();
}

// The type is checked before the value, so a success entry that is no boolean reads as false.
bool kqlmr_success(const platform::Value& results) {
    if (!results.isDictionary())
        return false;
    auto it = results.asDictionary().find(kKQLastMigrationResultsSuccessKey);
    return it != results.asDictionary().end() && it->second.isBool() && it->second.asBool();
}
