// Rows whose operations arrive later. Each answers 49 until its operation is built; fill the
// body in place (the row, its entitlement and flags are already in the table).
#include "containers/front/QRVCommandHandlers.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"

namespace crated::handlers {

// Gives every command in the list below the same placeholder body, which logs the handler's name
// and sets the invalid-command error. The macro writes one handler for each name and passes that
// name on as a string, so the log shows which command was asked for. The request, the reply and
// the client stay untouched.
static void notServedYet(const char* handler, uint64_t* error) {
    QRVLog(kQRVLogLevelError, handler, "Command %s is not served by this build", handler);
    *error = kQRVErrorInvalidCommand;
}

// Expands to a whole handler definition, so its uses take no semicolon. The casts to void only
// keep unused parameters from raising warnings.
#define QRV_LATER_COMMAND(name)                                                                    \
    QRV_COMMAND_HANDLER(name) {                                                                    \
        (void)request;                                                                             \
        (void)reply;                                                                               \
        (void)client;                                                                              \
        notServedYet(#name, error);                                                                \
    }

// A built operation replaces its line here with a QRV_COMMAND_HANDLER body of the same name;
// keeping both would define the handler twice.
QRV_LATER_COMMAND(replaceContainer)          // 2
QRV_LATER_COMMAND(setInfoValue)              // 5
QRV_LATER_COMMAND(infoValue)                 // 6
QRV_LATER_COMMAND(containerMetadata)         // 7
QRV_LATER_COMMAND(recreateDefaultStructure)  // 8, 22
QRV_LATER_COMMAND(regenerateDirectoryUUID)   // 9
QRV_LATER_COMMAND(deleteContainer)           // 10
QRV_LATER_COMMAND(wipeContainer)             // 11
QRV_LATER_COMMAND(deleteContainerContent)    // 12
QRV_LATER_COMMAND(setDataProtection)         // 21: its completion replies once it is built
QRV_LATER_COMMAND(diskUsage)                 // 23
QRV_LATER_COMMAND(performRelocatekit)        // 24
QRV_LATER_COMMAND(retryTest)                 // 25
QRV_LATER_COMMAND(stageSharedContent)        // 26
QRV_LATER_COMMAND(setNetworkExtension)       // 27
QRV_LATER_COMMAND(userManagedAssetsPath)     // 28
QRV_LATER_COMMAND(deleteUserManagedAsset)    // 29
QRV_LATER_COMMAND(performPerUserRelocatekit) // 30

} // namespace crated::handlers
