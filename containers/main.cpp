// crated: the container manager. Started on demand by the service manager; never exits.
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVFirstBootSemaphore.h"
#include "containers/front/QRVLockStateMonitor.h"
#include "containers/front/QRVLog.h"
#include "containers/front/QRVQueues.h"
#include "containers/service/QRVCommandDispatcher.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "containers/upcall/QRVKernServer.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/log/Format.h"
#include "platform/log/SystemLog.h"
#include "platform/tube/Transaction.h"

#include <syslog.h>

using namespace crated;

static constexpr const char* kStartupTransaction = "com.velbin.crated.startup";

static void openRotatingLog() {
    const std::string path = QRVGlobalConfiguration::sharedInstance()
                                 .logDirectory()
                                 .URLByAppendingPathComponent("crated.log")
                                 .path();
    QLLogHandle* handle = QLLogOpen("com.velbin.crated", kQRVLogLevelNotice);
    if (!handle) {
        platform::log::syslogLine(
            LOG_ERR, platform::log::format("Failed to set up rotating logs at path %s", path));
        return;
    }
    const bool internal = QDGetBoolAnswer("InternalBuild");
    QLLogEnableDiskLogging(handle, path, internal ? 4 : 1, internal ? 262144 : 102400);
    QRVSetLogHandle(handle);
}

static void set_first_boot_work_completed() {
    std::string why;
    if (!QRVCreateFirstBootSemaphore(&why)) {
        QRVLog(kQRVLogLevelError, "set_first_boot_work_completed",
               "Failed to create semaphore %s: %s", kQRVFirstBootSemaphoreName, why);
    }
}

int main() {
    platform::tube::transactionBegin(kStartupTransaction);
    openRotatingLog();
    QRVLog(kQRVLogLevelDebug, "main", "crated built at %s %s started", __DATE__, __TIME__);
    if (!QRVMakeDaemonQueues()) {
        QRVLog(kQRVLogLevelError, "main", "Can't create dispatch queues. Exiting.");
        return -1;
    }
    const auto& shared = QRVClientConnection::sharedClientConnection();
    const bool firstBoot = !QRVFirstBootSemaphoreExists();
    if (firstBoot) {
        QRVLog(kQRVLogLevelNotice, "main", "crated performing first boot initialization");
        shared->rebootContainerManagerSetup();
    }
    shared->containerManagerSetup();
    if (!QRVKernServerStart()) {
        QRVLog(kQRVLogLevelError, "main",
               "Failed to initialize kernel upcall interface. THIS IS BAD! Exiting.");
        return -1;
    }
    QRVRegisterForLockStatusNotifications();
    // The main queue runs only from runMain on, so this is its first user of the state.
    lockvaultd_notification_callback();
    if (firstBoot) {
        shared->rebootContainerManagerCleanup();
        QRVLog(kQRVLogLevelNotice, "main", "crated first boot cleanup complete");
        set_first_boot_work_completed();
    }
    shared->containerManagerCleanup();
    platform::tube::transactionEnd(kStartupTransaction);
    auto listener = QRVStartCommandService();
    (void)listener;
    platform::dispatch::runMain();
}
