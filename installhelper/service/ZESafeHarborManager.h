#pragma once

#include "platform/foundation/Error.h"
#include "platform/fs/FileURL.h"

#include <cstdint>
#include <string>

namespace installhelper {

using platform::fs::FileURL;

// Keeps the data of an app, plug-in or group whose bundle is gone: registers a prepared
// source directory as a live safe-harbor data container. Stateless; runs as the mobile user.
class ZESafeHarborManager {
public:
    static ZESafeHarborManager& defaultManager();

    bool fromZEH_createSafeHarborWithIdentifier(const std::string& identifier, int32_t containerType,
                                                const FileURL& source, platform::Error* error) const;

private:
    ZESafeHarborManager() = default;
};

} // namespace installhelper
