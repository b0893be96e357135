// The start-up passes main runs on the shared connection. Replace recovery, the restart of
// pending data-protection changes, the first-boot set-up and the orphan sweeps arrive with
// their operations; until then each pass does only what is built.
#include "containers/front/QRVClientConnection.h"

namespace crated {

void QRVClientConnection::rebootContainerManagerSetup() {
    // TODO: build-upgrade steps, restore of backed-up system containers, group reconcile.
}

void QRVClientConnection::containerManagerSetup() {
    // TODO: _recoverFromReplaceOperationsWithError:, then the data-protection manager's
    // restartPendingDataProtectionOperationsWithError:; both failures are only logged.
}

void QRVClientConnection::rebootContainerManagerCleanup() {
    // TODO: transient directories and orphaned class-root entries to death row.
}

void QRVClientConnection::containerManagerCleanup() {
    // TODO: staging leftovers to death row first.
    deleteContainersOnDeathRowWithCompletion(nullptr);
}

} // namespace crated
