#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "containers/storage/QRVMetadata.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace crated {

class QRVClientConnection;

// Operations on one existing container named by user, class, identifier and metadata UUID:
// single values of its info dictionary, its record, its default subdirectories and its
// directory name. Each takes the 64-bit error code out-parameter (may be null), written only
// on failure. The uuid argument must be a UUID value and the class 1 to 13 (else 11).
class QRVContainerInfo {
public:
    // setInfoValue:forKey:userId:uuid:identifier:containerClass:useLocking:withError:
    // A null value removes the key. The key must be a string (else 38). With useLocking the
    // write lock on the UUID string is held throughout.
    static void setInfoValue(QRVClientConnection& client, const platform::Value& value,
                             const platform::Value& key, uint32_t userId,
                             const platform::Value& uuid, const std::string& identifier,
                             QRVContainerContentClass containerClass, bool useLocking,
                             uint64_t* error);
    // infoValueForKey:userId:uuid:identifier:containerClass:useLocking:withError:
    // None and 24 (not logged) when the key is absent.
    static std::optional<platform::Value>
    infoValueForKey(QRVClientConnection& client, const platform::Value& key, uint32_t userId,
                    const platform::Value& uuid, const std::string& identifier,
                    QRVContainerContentClass containerClass, bool useLocking, uint64_t* error);
    // metadataForUser:withUUID:identifier:containerClass:withError:
    static std::shared_ptr<QRVMetadata>
    metadataForUser(QRVClientConnection& client, uint32_t userId, const platform::Value& uuid,
                    const std::string& identifier, QRVContainerContentClass containerClass,
                    uint64_t* error);
    // recreateDefaultStructureForUser:withUUID:identifier:containerClass:withError:
    static void recreateDefaultStructureForUser(QRVClientConnection& client, uint32_t userId,
                                                const platform::Value& uuid,
                                                const std::string& identifier,
                                                QRVContainerContentClass containerClass,
                                                uint64_t* error);
    // regenerateDirectoryUUIDForUser:withInternalUUID:identifier:containerClass:withError:
    // Moves the container's directory to a fresh UUID name; metadata UUID and file unchanged.
    static void regenerateDirectoryUUIDForUser(QRVClientConnection& client, uint32_t userId,
                                               const platform::Value& internalUuid,
                                               const std::string& identifier,
                                               QRVContainerContentClass containerClass,
                                               uint64_t* error);
    // _regenerateAllSystemContainerPaths: every system and system group container of user 499
    // except the well-known ones and the diagnostics group container gets a fresh name.
    static void _regenerateAllSystemContainerPaths(QRVClientConnection& client);
};

// The system group container the regeneration pass leaves under its name.
inline constexpr const char* kQRVDiagnosticsSystemGroupIdentifier =
    "systemgroup.com.velbin.diagnosticsreporter";

} // namespace crated
