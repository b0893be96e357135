#pragma once

#include "consent/Client.h"
#include "consent/PRVServiceTable.h"

#include <optional>
#include <string>

namespace grantd {

class PRVDSyncControllerInterface;

inline constexpr const char* kPRVDialkitExtensionPoint = "com.velbin.dialkit";
inline constexpr const char* kPRVCompanionPlaceholderName = "com.velbin.berthkit.companion_placeholder";

// Whether a watch-app extension's request is the phone's to decide: 0 prompts on the watch
// (with the phone app's usage text in *usage when its placeholder carries one), 1 denies, 2
// reads the stored decision again because the phone's answer has been stored. Blocks while
// the phone is asked.
int grantd_sync_slave_handle_dialkit_app(const Client& client, const std::string& service,
                                         const PRVServiceAttributes& attributes,
                                         std::optional<std::string>* usage,
                                         PRVDSyncControllerInterface* sync);

} // namespace grantd
