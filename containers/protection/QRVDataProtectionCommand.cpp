// Command 21: its completion answers, now or after the next unlock.
#include "containers/front/QRVClientConnection.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/service/QRVReplyContext.h"
#include "containers/protection/QRVDataProtectionManager.h"

namespace crated::handlers {

QRV_COMMAND_HANDLER(setDataProtection) {
    const uint64_t containerClass = request.get<QRVRequestNumber>("ContainerClass").value_or(0);
    uint32_t userId = 0;
    if (!validateUserId(uint32_t(request.get<QRVRequestNumber>("UserID").value_or(0)),
                        containerClass, client->clientUserId(), &userId, error))
        return;
    // The low 32 bits of any integer, as the class was always read.
    const auto protectionClass =
        int32_t(request.get<QRVRequestNumber>("DataProtectionClass").value_or(0));
    // The reply keeps the caller's connection until the change has run.
    env.dataProtection.setDataProtectionOnDataContainerForUser(
        userId, requestIdentifierOrNone(request), containerClass, protectionClass,
        request.get<bool>("IsThirdParty").value_or(false),
        request.get<bool>("RetryIfLocked").value_or(false),
        [reply](uint64_t code) { reply->send(code); });
}

} // namespace crated::handlers
