#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// The last-results dictionary the environment keeps: whether the last migration succeeded
// and on which build.
inline constexpr const char* kKQLastMigrationResultsSuccessKey = "Success";
inline constexpr const char* kKQLastMigrationResultsBuildVersionKey = "BuildVersion";

platform::Dictionary
kqlmr_lastMigrationResultsWithSuccess(bool success, const std::optional<std::string>& buildVersion);
// None when the value is no dictionary or holds no string build version.
std::optional<std::string> kqlmr_buildVersion(const platform::Value& results);
// False unless the value is a dictionary whose success entry is a true boolean.
bool kqlmr_success(const platform::Value& results);
