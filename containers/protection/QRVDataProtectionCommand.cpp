// Command 21: its completion answers, now or after the next unlock.
#include "containers/front/QRVClientConnection.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/service/QRVReplyContext.h"
#include "containers/protection/QRVDataProtectionManager.h"

namespace crated::handlers {

QRV_COMMAND_HANDLER(setDataProtection) {
    const uint64_t containerClass = requestUInt64ForKey(request, "ContainerClass");
    uint32_t userId = 0;
    if (!validateUserId(uint32_t(requestUInt64ForKey(request, "UserID")), containerClass,
                        client->clientUserId(), &userId, error))
        return;
    const std::optional<std::string> identifier = requestStringForKey(request, "Identifier");
    const platform::Value requestedClass = requestObjectForKey(request, "DataProtectionClass");
    const int32_t protectionClass =
        requestedClass.isInteger() ? int32_t(requestedClass.asInt()) : 0;
    // The reply keeps the caller's connection until the change has run.
    QRVDataProtectionManager::defaultManager().setDataProtectionOnDataContainerForUser(
        userId, identifier ? platform::Value(*identifier) : platform::Value(), containerClass,
        protectionClass, requestBoolForKey(request, "IsThirdParty"),
        requestBoolForKey(request, "RetryIfLocked"), [reply](uint64_t code) { reply->send(code); });
}

} // namespace crated::handlers
