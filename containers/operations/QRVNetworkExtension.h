#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "platform/foundation/Value.h"

#include <cstdint>

namespace crated {

class QRVClientConnection;

// Signing identifiers of the platform's network session daemon, its container test tool and
// the network agent whose sandbox gets the container.
inline constexpr const char* kQRVNetworkSessionDaemonIdentifier = "com.velbin.netsessiond";
inline constexpr const char* kQRVContainerTestToolIdentifier = "com.velbin.containertool";
inline constexpr const char* kQRVNetworkAgentIdentifier = "com.velbin.netagent";

// The network session daemon's data container, mapped into the network agent's sandbox.
class QRVNetworkExtension {
public:
    // setNetworkExtensionForUser:identifier:containerClass:withError: the code in *error on
    // failure, left alone on success.
    static void setNetworkExtensionForUser(const QRVClientConnection& client, uint32_t userId,
                                           const platform::Value& identifier,
                                           QRVContainerContentClass containerClass,
                                           uint64_t* error);
};

} // namespace crated
