// crated: the container manager. Started on demand by the service manager; never exits.
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVEnvironment.h"
#include "containers/front/QRVFirstBootSemaphore.h"
#include "containers/front/QRVLockStateMonitor.h"
#include "containers/front/QRVLog.h"
#include "containers/front/QRVQueues.h"
#include "containers/protection/QRVDataProtectionManager.h"
#include "containers/service/QRVCallerGate.h"
#include "containers/service/QRVCommandDispatcher.h"
#include "containers/storage/QRVFileManager.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "containers/upcall/QRVKernServer.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/log/Format.h"
#include "platform/log/SystemLog.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Transaction.h"

#include <syslog.h>

using namespace crated;

static constexpr const char* kStartupTransaction = "com.velbin.crated.startup";

static void openRotatingLog(platform::daemon::Daemon& d) {
    const std::string path = QRVGlobalConfiguration::sharedInstance()
                                 .logDirectory()
                                 .URLByAppendingPathComponent("crated.log")
                                 .path();
    const bool internal = QDGetBoolAnswer("InternalBuild");
    QLLogHandle* handle = d.openLog({.name = "com.velbin.crated",
                                     .path = path,
                                     .level = kQRVLogLevelNotice,
                                     .fileCount = internal ? 4 : 1,
                                     .sizeLimit = internal ? 262144u : 102400u});
    if (!handle) {
        platform::log::syslogLine(
            LOG_ERR, platform::log::format("Failed to set up rotating logs at path %s", path));
        return;
    }
    QRVSetLogHandle(handle);
}

static void set_first_boot_work_completed() {
    std::string why;
    if (!QRVCreateFirstBootSemaphore(&why)) {
        QRVLog(kQRVLogLevelError, "set_first_boot_work_completed",
               "Failed to create semaphore %s: %s", kQRVFirstBootSemaphoreName, why);
    }
}

// The collaborators of the passes and the handlers, made once and never destroyed: work they
// started may still run while the process ends.
static QRVEnvironment makeEnvironment() {
    const QRVFileManager& files = QRVFileManager::defaultManager();
    static auto* dataProtection = new QRVDataProtectionManager(files);
    return QRVEnvironment{.files = files, .dataProtection = *dataProtection};
}

// The set-up passes, the reboot one at the first start since boot only; true at that start.
static bool runSetupPasses(const QRVEnvironment& env) {
    const auto& shared = QRVClientConnection::sharedClientConnection();
    const bool firstBoot = !QRVFirstBootSemaphoreExists();
    if (firstBoot) {
        QRVLog(kQRVLogLevelNotice, "main", "crated performing first boot initialization");
        shared->rebootContainerManagerSetup();
    }
    shared->containerManagerSetup(env);
    return firstBoot;
}

static bool startKernelUpcalls() {
    if (QRVKernServerStart())
        return true;
    QRVLog(kQRVLogLevelError, "main",
           "Failed to initialize kernel upcall interface. THIS IS BAD! Exiting.");
    return false;
}

static void followLockState() {
    QRVRegisterForLockStatusNotifications();
    // The main queue runs only from run() on, so this is its first user of the state.
    lockvaultd_notification_callback();
}

static void runCleanupPasses(bool firstBoot) {
    const auto& shared = QRVClientConnection::sharedClientConnection();
    if (firstBoot) {
        shared->rebootContainerManagerCleanup();
        QRVLog(kQRVLogLevelNotice, "main", "crated first boot cleanup complete");
        set_first_boot_work_completed();
    }
    shared->containerManagerCleanup();
}

// A command service that cannot start ends the daemon, so the service manager sees it.
static void serveCommands(platform::daemon::Daemon& d, const QRVEnvironment& env) {
    // Each connection keeps its own gate, held weakly as the handler holds the connection.
    d.serve(
        kQRVServiceName,
        [&env](const std::shared_ptr<platform::tube::Connection>& connection) {
            std::weak_ptr<platform::tube::Connection> weak = connection;
            auto gate = std::make_shared<QRVCallerGate>();
            connection->setEventHandler([weak, gate, &env](const platform::tube::Event& event) {
                if (auto strong = weak.lock())
                    QRVProcessTUBEEvent(env, *gate, strong, event);
            });
            return true;
        },
        QRVListenerQueue());
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("crated", "The container manager.",
                                    platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon d("crated");
    platform::tube::transactionBegin(kStartupTransaction);
    openRotatingLog(d);
    d.onStartupFailure([](const std::string&, const platform::Error&) {
        QRVLog(kQRVLogLevelError, "main", "unable to start tube service!");
    });
    // Before the setup passes touch the containers: a second crated on a live root ends here.
    d.claim({kQRVServiceName});
    QRVLog(kQRVLogLevelDebug, "main", "crated built at %s %s started", __DATE__, __TIME__);
    if (!QRVMakeDaemonQueues()) {
        QRVLog(kQRVLogLevelError, "main", "Can't create dispatch queues. Exiting.");
        return -1;
    }
    const QRVEnvironment env = makeEnvironment();
    const bool firstBoot = runSetupPasses(env);
    if (!startKernelUpcalls())
        return -1;
    followLockState();
    runCleanupPasses(firstBoot);
    platform::tube::transactionEnd(kStartupTransaction);
    serveCommands(d, env);
    return d.run();
}
