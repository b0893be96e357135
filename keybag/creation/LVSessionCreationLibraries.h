#pragma once

#include <cstdint>

// The platform security library's keychain calls that session creation and removal make.
namespace lockvaultd {

// _VSSystemKeychainTransfer(0): 1 on success. Logs under "keychain_migration_setup".
bool lv_system_keychain_transfer();
// _VSSyncDeleteUserViews(uid, 0): non-zero on success.
bool lv_sync_delete_user_views(int32_t uid);

} // namespace lockvaultd
