// Row 2: the replace, without keeping the old UUID and without starting the deletion.
#include "containers/front/QRVClientConnection.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/operations/QRVReplace.h"

namespace crated::handlers {

using platform::Value;

QRV_COMMAND_HANDLER(replaceContainer) {
    (void)reply;
    // An old UUID of another type reads as none: the request is a promotion.
    Value oldUuid = request.get<Value>("OldContainerUUID").value_or(Value());
    if (!oldUuid.isUuid())
        oldUuid = Value();
    uint64_t oldClass = 0;
    uint32_t oldUser = 0;
    std::string oldIdentifier;
    if (!oldUuid.isNull()) {
        oldClass = request.get<QRVRequestNumber>("OldContainerClass").value_or(0);
        if (!validateUserId(
                uint32_t(request.get<QRVRequestNumber>("OldContainerUserID").value_or(0)), oldClass,
                client->clientUserId(), &oldUser, error))
            return;
        oldIdentifier = request.get<std::string>("OldIdentifier").value_or(std::string());
    }
    const uint64_t newClass = request.get<QRVRequestNumber>("NewContainerClass").value_or(0);
    uint32_t newUser = 0;
    if (!validateUserId(uint32_t(request.get<QRVRequestNumber>("NewContainerUserID").value_or(0)),
                        newClass, client->clientUserId(), &newUser, error))
        return;
    QRVReplace::replaceContainer(
        *client, oldUuid, request.get<Value>("NewContainerUUID").value_or(Value()), oldUser,
        newUser, oldIdentifier, request.get<std::string>("NewIdentifier").value_or(std::string()),
        oldClass, newClass, false, false, error);
}

} // namespace crated::handlers
