#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "platform/fs/FileURL.h"

#include <cstdint>
#include <string>

// The first-boot work of the start-up passes: orphans of the class roots to death row, and the
// system-container backup installed into the live containers.
namespace crated {

class QRVClientConnection;

// Every entry of the class root that is no valid container goes to death row (not started).
void QRVCleanupOrphanedDataForUser(QRVClientConnection& connection, uint32_t userId,
                                   QRVContainerContentClass containerClass);

// Installs the mobile user's system and system group container backup, then (except on
// internal builds) removes the backup.
void QRVMoveSystemContainersIntoPlace(QRVClientConnection& connection);
void _moveSystemContainerIntoPlace(const platform::fs::FileURL& backedUp,
                                   QRVContainerContentClass containerClass,
                                   QRVClientConnection& connection);
void _moveFailedPathAside(const platform::fs::FileURL& item,
                          const platform::fs::FileURL& asideDirectory, const std::string& name);

} // namespace crated
