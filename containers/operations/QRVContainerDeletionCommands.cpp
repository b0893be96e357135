// Rows 10 to 12: deleting a container, and wiping a data container's content.
#include "containers/front/QRVClientConnection.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/operations/QRVContainerDeletion.h"

namespace crated::handlers {

using platform::Dictionary;
using platform::Value;

namespace {

Value identifierOrNone(const Dictionary& request) {
    auto identifier = requestStringForKey(request, "Identifier");
    return identifier ? Value(*identifier) : Value();
}

// deleteDataContainerContentForRequest
void deleteDataContainerContentForRequest(uint64_t containerClass, const Dictionary& request,
                                          QRVClientConnection& client, uint64_t* error) {
    uint32_t userId = 0;
    if (!validateUserId(uint32_t(requestUInt64ForKey(request, "UserID")), containerClass,
                        client.clientUserId(), &userId, error))
        return;
    QRVContainerDeletion::deleteDataContainerContentForUser(
        client, userId, identifierOrNone(request), containerClass, error);
}

} // namespace

QRV_COMMAND_HANDLER(deleteContainer) {
    (void)reply;
    const uint64_t containerClass = requestUInt64ForKey(request, "ContainerClass");
    uint32_t userId = 0;
    if (!validateUserId(uint32_t(requestUInt64ForKey(request, "UserID")), containerClass,
                        client->clientUserId(), &userId, error))
        return;
    QRVContainerDeletion::deleteContainerForUser(*client, userId, identifierOrNone(request),
                                                 containerClass,
                                                 requestBoolForKey(request, "Transient"), error);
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
    deleteDataContainerContentForRequest(requestUInt64ForKey(request, "ContainerClass"), request,
                                         *client, error);
}

} // namespace crated::handlers
