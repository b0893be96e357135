#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager keeps the accounts host running: started at load and restarted
// whenever it exits, as the mobile user, with the data-class owner bundle's path and its
// principal class as its arguments, serving its control service.
namespace platform::pluginhost::accounts {

inline constexpr const char* kAccountsHostPrincipal = "CDCOCalendarDataClassOwner";
inline constexpr int64_t kMobileUser = 501;

platform::Dictionary
AccountsHostServiceDefinition(const std::string& host, const std::string& bundle,
                              const std::string& principal = kAccountsHostPrincipal);
std::string AccountsHostBuiltHostPath();
// The built calendar owner bundle the host loads; empty while the build has none.
std::string AccountsHostBuiltBundlePath();
// Writes the definition into the root's service definitions, as a restore does; nothing
// while there is no bundle to load, so that no host is kept restarting over a missing one.
platform::Status AccountsHostInstallServiceDefinition(const std::string& hostRoot);

} // namespace platform::pluginhost::accounts
