#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <string>

namespace platform::daemon {
class Daemon;
}

// The user and group lookup service: the platform's lookup library asks it for the users
// that exist only as sessions. Requests carry "reqtype" and "query"; every request gets one
// reply, empty when nothing matches.
namespace lockvaultd {

inline constexpr const char* kLVUserLookupServiceName = "com.velbin.system.libqwery.muser";
inline constexpr int kLVSystemUsersGID = 299;
inline constexpr const char* kLVSystemUsersGroupName = "systemusers";

// Where the password field of every passwd reply comes from: a 13-character crypt string in
// root's preferences, else the built-in default. Never logged.
inline constexpr const char* kLVLookupPreferencesDomain = "com.velbin.system.libqwery.muser";
inline constexpr const char* kLVLookupPasswordHashKey = "PasswordHash";
std::string lv_lookup_password_hash();

// The reply body for one request; runs on the lookup queue.
platform::Dictionary handleUserLookupRequest(const platform::Dictionary& request);

// Serves the lookup service from the daemon's skeleton, its messages on the lookup queue.
void lv_serve_user_lookup(platform::daemon::Daemon& daemon);

} // namespace lockvaultd
