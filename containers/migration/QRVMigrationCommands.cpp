// The two data-migration commands.
#include "containers/front/QRVClientConnection.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/migration/QRVContainerMigrator.h"

namespace crated::handlers {

QRV_COMMAND_HANDLER(performRelocatekit) {
    (void)request;
    (void)reply;
    (void)client;
    platform::Error failure;
    if (!QRVContainerMigrator::sharedInstance().performCarryOverMigrationWithError(&failure)) {
        QRVLog(kQRVLogLevelError, __func__, "Failed to perform data migration : %@", failure);
        QRVSetErrorCode(error, failure);
    }
}

QRV_COMMAND_HANDLER(performPerUserRelocatekit) {
    (void)request;
    (void)reply;
    platform::Error failure;
    if (!QRVContainerMigrator::sharedInstance().performPerUserRelocatekitForClientConnection(
            *client, &failure)) {
        QRVLog(kQRVLogLevelError, __func__, "Failed to perform per-user data migration : %@",
               failure);
        // Only recreations failed: there is no error to pass on, but it is no success either.
        if (failure.domain().empty())
            *error = kQRVErrorSubdirectoryFailed;
        else
            QRVSetErrorCode(error, failure);
    }
}

} // namespace crated::handlers
