// Rows 10 to 12: deleting a container, and wiping a data container's content.
#include "containers/front/QRVClientConnection.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/operations/QRVContainerDeletion.h"

namespace crated::handlers {

using platform::Dictionary;
using platform::Value;

namespace {

// deleteDataContainerContentForRequest
void deleteDataContainerContentForRequest(uint64_t containerClass, const QRVRequest& request,
                                          QRVClientConnection& client, uint64_t* error) {
    uint32_t userId = 0;
    if (!validateUserId(uint32_t(request.get<QRVRequestNumber>("UserID").value_or(0)),
                        containerClass, client.clientUserId(), &userId, error))
        return;
    QRVContainerDeletion::deleteDataContainerContentForUser(
        client, userId, requestIdentifierOrNone(request), containerClass, error);
}

} // namespace

QRV_COMMAND_HANDLER(deleteContainer) {
    (void)reply;
    const uint64_t containerClass = request.get<QRVRequestNumber>("ContainerClass").value_or(0);
    uint32_t userId = 0;
    if (!validateUserId(uint32_t(request.get<QRVRequestNumber>("UserID").value_or(0)),
                        containerClass, client->clientUserId(), &userId, error))
        return;
    QRVContainerDeletion::deleteContainerForUser(
        *client, userId, requestIdentifierOrNone(request), containerClass,
        request.get<bool>("Transient").value_or(false), error);
}

QRV_COMMAND_HANDLER(wipeContainer) {
    (void)reply;
    // Only what the wipe entitlement lists, whatever else the caller may name.
    client->setAllowOtherIdLookup(false);
    deleteDataContainerContentForRequest(kQRVContainerClassDataAddonKitPlugin, request, *client,
                                         error);
}

QRV_COMMAND_HANDLER(deleteContainerContent) {
    (void)reply;
    deleteDataContainerContentForRequest(
        request.get<QRVRequestNumber>("ContainerClass").value_or(0), request, *client, error);
}

} // namespace crated::handlers
