#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace crated {

class QRVClientConnection;

// The name every user-managed assets directory starts with; six random characters follow.
inline constexpr const char* kQRVUserManagedAssetsDirPrefix = "com.velbin.UserManagedAssets.";

// The user-managed assets directory under an app data container's "Library", named in the
// container's metadata, and the deletion of single items inside it.
class QRVUserManagedAssets {
public:
    // userManagedAssetsPathForUser:identifier:isRelative:createIfNecessary:existed:withError:
    // existed (may be null) is written in every case.
    static std::optional<std::string>
    userManagedAssetsPathForUser(const QRVClientConnection& client, uint32_t userId,
                                 const platform::Value& identifier, bool isRelative,
                                 bool createIfNecessary, bool* existed, uint64_t* error);
    // deleteUserManagedAssetForUser:identifier:relativePath:withError: the item goes to death
    // row and is deleted by the next pass.
    static void deleteUserManagedAssetForUser(const QRVClientConnection& client, uint32_t userId,
                                              const platform::Value& identifier,
                                              const platform::Value& relativePath, uint64_t* error);
};

} // namespace crated
