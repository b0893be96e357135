#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

namespace crated {

class QRVClientConnection;

// The info key under which a bundle container's measured size is kept.
inline constexpr const char* kQRVStaticDiskUsageKey = "com.velbin.Berthkit.StaticDiskUsage";

// How many bytes a container occupies. A bundle container is measured once and the figure
// kept in its info dictionary; a data container is measured on every call.
class QRVDiskUsage {
public:
    // diskUsageForUserId:uuid:identifier:containerClass:withError: 0 on failure; *error is
    // written only for 11, 21 and 40.
    static uint64_t diskUsageForUserId(QRVClientConnection& client, uint32_t userId,
                                       const platform::Value& uuid, const std::string& identifier,
                                       QRVContainerContentClass containerClass, uint64_t* error);
};

} // namespace crated
