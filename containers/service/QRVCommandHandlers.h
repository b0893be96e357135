/*
 * Declares the functions that carry out the daemon's commands, all with one signature that comes
 * from a single macro. The command table stores their addresses, so a command number leads through
 * its row to one of them, which then fills the shared reply or sets the error code. The 31 rows
 * need only thirty functions, because rows 8 and 22 use the same one.
 */
#pragma once

#include "containers/front/QRVEnvironment.h"
#include "containers/service/QRVCommandTable.h"

// The handlers of the command table, one per row, named as the rows name them. Each reads
// its request keys through the request's typed accessors.
namespace crated::handlers {

// Carries neither a body nor a semicolon, so the same macro can open a declaration here and a
// definition elsewhere. The parameter list must stay equal to QRVCommandHandler, or the rows of
// the table stop compiling. The reply and the client come as shared pointers, so an operation that
// finishes later can keep its own copy after the handler has returned.
#define QRV_COMMAND_HANDLER(name)                                                                  \
    void name([[maybe_unused]] const QRVEnvironment& env, const QRVRequest& request,               \
              const std::shared_ptr<QRVReplyContext>& reply,                                       \
              const std::shared_ptr<QRVClientConnection>& client, uint64_t* error)

QRV_COMMAND_HANDLER(createOrLookupContainer);    // 0
QRV_COMMAND_HANDLER(containersForClass);         // 1
QRV_COMMAND_HANDLER(replaceContainer);           // 2
QRV_COMMAND_HANDLER(stageContainerForDelete);    // 3
QRV_COMMAND_HANDLER(deleteContainersOnDeathRow); // 4
QRV_COMMAND_HANDLER(setInfoValue);               // 5
QRV_COMMAND_HANDLER(infoValue);                  // 6
QRV_COMMAND_HANDLER(containerMetadata);          // 7
QRV_COMMAND_HANDLER(recreateDefaultStructure);   // 8, 22
QRV_COMMAND_HANDLER(regenerateDirectoryUUID);    // 9
QRV_COMMAND_HANDLER(deleteContainer);            // 10
QRV_COMMAND_HANDLER(wipeContainer);              // 11
QRV_COMMAND_HANDLER(deleteContainerContent);     // 12
QRV_COMMAND_HANDLER(groupContainerPaths);        // 13
QRV_COMMAND_HANDLER(groupContainerIdentifiers);  // 14
QRV_COMMAND_HANDLER(systemContainerPath);        // 15
QRV_COMMAND_HANDLER(systemGroupContainerPaths);  // 16
QRV_COMMAND_HANDLER(systemGroupContainerPath);   // 17
QRV_COMMAND_HANDLER(processCodeSigningInfo);     // 18
QRV_COMMAND_HANDLER(getCodeSigningInfo);         // 19
QRV_COMMAND_HANDLER(invalidateCodeSigningInfo);  // 20
QRV_COMMAND_HANDLER(setDataProtection);          // 21
QRV_COMMAND_HANDLER(diskUsage);                  // 23
QRV_COMMAND_HANDLER(performRelocatekit);         // 24
QRV_COMMAND_HANDLER(retryTest);                  // 25
QRV_COMMAND_HANDLER(stageSharedContent);         // 26
QRV_COMMAND_HANDLER(setNetworkExtension);        // 27
QRV_COMMAND_HANDLER(userManagedAssetsPath);      // 28
QRV_COMMAND_HANDLER(deleteUserManagedAsset);     // 29
QRV_COMMAND_HANDLER(performPerUserRelocatekit);  // 30

} // namespace crated::handlers
