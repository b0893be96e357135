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
    const uint64_t containerClass = requestUInt64ForKey(request, "ContainerClass");
    uint32_t userId = 0;
    if (!validateUserId(uint32_t(requestUInt64ForKey(request, "UserID")), containerClass,
                        client->clientUserId(), &userId, error))
        return;
    reply->body()["ReplyDiskUsage"] = QRVDiskUsage::diskUsageForUserId(
        *client, userId, requestObjectForKey(request, "UUID"),
        requestStringForKey(request, "Identifier").value_or(std::string()), containerClass, error);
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
    if (!validateUserId(uint32_t(requestUInt64ForKey(request, "UserID")),
                        kQRVContainerClassDataApplication, client->clientUserId(), &userId, error))
        return;
    QRVRetryTest::retryTestForUser(*client, userId, requestUInt64ForKey(request, "NumRetryCrashes"),
                                   error);
}

} // namespace crated::handlers
