#include "containers/migration/QRVMigrationCalls.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/operations/QRVContainerInfo.h"

namespace crated {

uint64_t QRVRecreateDefaultStructure(QRVClientConnection& connection, uint32_t userId,
                                     const platform::Uuid& uuid, const std::string& identifier,
                                     QRVContainerContentClass containerClass) {
    uint64_t code = kQRVErrorCodeSuccess;
    QRVContainerInfo::recreateDefaultStructureForUser(connection, userId, platform::Value(uuid),
                                                      identifier, containerClass, &code);
    return code;
}

uint64_t QRVRemoveInfoValue(uint32_t userId, const platform::Uuid& uuid,
                            const std::string& identifier, QRVContainerContentClass containerClass,
                            const std::string& key) {
    uint64_t code = kQRVErrorCodeSuccess;
    QRVContainerInfo::setInfoValue(*QRVClientConnection::sharedClientConnection(),
                                   platform::Value(), platform::Value(key), userId,
                                   platform::Value(uuid), identifier, containerClass, false,
                                   &code);
    return code;
}

void QRVRegenerateAllSystemContainerPaths() {
    QRVContainerInfo::_regenerateAllSystemContainerPaths(
        *QRVClientConnection::sharedClientConnection());
}

} // namespace crated
