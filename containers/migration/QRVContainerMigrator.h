#pragma once

#include "platform/foundation/Error.h"

// The one-time migrations that bring containers an older release left behind up to the
// current layout: after a build upgrade, on the data migrator's request, and per user.
namespace crated {

class QRVClientConnection;
class QRVMigrationStatus;

class QRVContainerMigrator {
public:
    static QRVContainerMigrator& sharedInstance();

    bool performSynchronousBuildUpgradeMigration(QRVMigrationStatus& status,
                                                 platform::Error* error);
    bool performCarryOverMigrationWithError(platform::Error* error);
    bool performPerUserRelocatekitForClientConnection(QRVClientConnection& connection,
                                                      platform::Error* error);

private:
    QRVContainerMigrator() = default;

    void moveOldLogFiles();
    bool _performBundleContainerOwnershipMigrationWithError(platform::Error* error);
    void _checkIfDeviceMayNeedSystemContainerACLMigration(QRVMigrationStatus& status);
    bool _performInternalACLMigrationWithError(platform::Error* error);
    bool _performWhitelistMigrationWithError(platform::Error* error);
};

} // namespace crated
