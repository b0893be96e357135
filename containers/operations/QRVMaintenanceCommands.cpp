// Rows 23 and 25: disk usage, and the retry test of internal builds.
#include "containers/front/QRVClientConnection.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/front/QRVLog.h"
#include "containers/service/QRVReplyContext.h"
#include "containers/operations/QRVDiskUsage.h"
#include "containers/operations/QRVRetryTest.h"
#include "platform/devinfo/DeviceInformation.h"

namespace crated::handlers {

QRV_COMMAND_HANDLER(diskUsage) {
    // An absent class is passed on as 0, and validateUserId gets to judge the user id together
    // with it.
    const uint64_t containerClass = request.get<QRVRequestNumber>("ContainerClass").value_or(0);
    uint32_t userId = 0;
    // Takes the requested user id and the client's own, and gives the one to use in userId. On
    // refusal the handler ends before a reply value is set.
    if (!validateUserId(uint32_t(request.get<QRVRequestNumber>("UserID").value_or(0)),
                        containerClass, client->clientUserId(), &userId, error))
        return;
    // The entry is written even when the call fails, then as 0 beside the error code. A request
    // without a UUID passes a null Value, which is refused as an invalid argument.
    reply->body()["ReplyDiskUsage"] = QRVDiskUsage::diskUsageForUserId(
        *client, userId, request.get<platform::Value>("UUID").value_or(platform::Value()),
        request.get<std::string>("Identifier").value_or(std::string()), containerClass, error);
}

QRV_COMMAND_HANDLER(retryTest) {
    (void)reply;
    if (!QDGetBoolAnswer("InternalBuild")) {
        // The hook stays hidden: the caller hears success.
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "People really shouldn't be calling this on non-internal installs!");
        return;
    }
    uint32_t userId = 0;
    // This command reads no class from the request, so the user id is checked against the data
    // application class.
    if (!validateUserId(uint32_t(request.get<QRVRequestNumber>("UserID").value_or(0)),
                        kQRVContainerClassDataApplication, client->clientUserId(), &userId, error))
        return;
    QRVRetryTest::retryTestForUser(
        *client, userId, request.get<QRVRequestNumber>("NumRetryCrashes").value_or(0), error);
}

} // namespace crated::handlers
