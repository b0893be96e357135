#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

// The preferences a switch request may set for the user it switches to: only the whitelisted
// keys, written for any application and any host of that user.
namespace lockvaultd {

// In the order they are checked.
const std::vector<std::string>& whitelistedPreferencesKeys();
platform::Dictionary filterWhitelistedPreferences(const platform::Dictionary& preferences);

// The user's global preferences file ("<home>/Library/Preferences/.GlobalPreferences.plist" of
// the session with that short name), written with the entries and owned by the user. False
// (logged) when there is no such session or the file cannot be written.
bool RDSetUserPreferences(const std::string& shortName, const platform::Dictionary& entries);
inline constexpr const char* kRDGlobalPreferencesFile =
    "/Library/Preferences/.GlobalPreferences.plist";

} // namespace lockvaultd
