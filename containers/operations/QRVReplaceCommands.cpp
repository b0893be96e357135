// Row 2: the replace, without keeping the old UUID and without starting the deletion.
#include "containers/front/QRVClientConnection.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/operations/QRVReplace.h"

namespace crated::handlers {

using platform::Value;

QRV_COMMAND_HANDLER(replaceContainer) {
    (void)reply;
    const Value oldUuid = requestObjectForKey(request, "OldContainerUUID");
    uint64_t oldClass = 0;
    uint32_t oldUser = 0;
    std::string oldIdentifier;
    if (!oldUuid.isNull()) {
        oldClass = requestUInt64ForKey(request, "OldContainerClass");
        if (!validateUserId(uint32_t(requestUInt64ForKey(request, "OldContainerUserID")), oldClass,
                            client->clientUserId(), &oldUser, error))
            return;
        oldIdentifier = requestStringForKey(request, "OldIdentifier").value_or(std::string());
    }
    const uint64_t newClass = requestUInt64ForKey(request, "NewContainerClass");
    uint32_t newUser = 0;
    if (!validateUserId(uint32_t(requestUInt64ForKey(request, "NewContainerUserID")), newClass,
                        client->clientUserId(), &newUser, error))
        return;
    QRVReplace::replaceContainer(
        *client, oldUuid, requestObjectForKey(request, "NewContainerUUID"), oldUser, newUser,
        oldIdentifier, requestStringForKey(request, "NewIdentifier").value_or(std::string()),
        oldClass, newClass, false, false, error);
}

} // namespace crated::handlers
