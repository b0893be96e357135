#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "platform/foundation/Uuid.h"

#include <cstdint>
#include <string>

// What the migrations and start-up passes ask of the container operations, in one place.
namespace crated {

class QRVClientConnection;

// The container's default structure made again; 1 on success, else the error code.
uint64_t QRVRecreateDefaultStructure(QRVClientConnection& connection, uint32_t userId,
                                     const platform::Uuid& uuid, const std::string& identifier,
                                     QRVContainerContentClass containerClass);
// Removes one key from a container's metadata info, without taking the identifier lock; 1 on
// success, else the error code.
uint64_t QRVRemoveInfoValue(uint32_t userId, const platform::Uuid& uuid,
                            const std::string& identifier, QRVContainerContentClass containerClass,
                            const std::string& key);
// Every system container gets a fresh directory name.
void QRVRegenerateAllSystemContainerPaths();

} // namespace crated
