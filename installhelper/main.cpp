// Bundlewright: the install daemon's privileged helper. Started on demand by the service
// manager, as the superuser; lives in its listener until it is ended when idle.
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/service/BundlewrightDelegate.h"
#include "installhelper/service/BundlewrightEnvironment.h"
#include "installhelper/service/BundlewrightProtocol.h"
#include "installhelper/service/BundlewrightQueues.h"
#include "installhelper/service/BundlewrightStartup.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/tube/Transaction.h"

using namespace installhelper;

static constexpr const char* kStartupTransaction = "com.velbin.Bundlewright.startup";

int main(int argc, char** argv) {
    platform::cli::CommandLine line("Bundlewright", "The install daemon's privileged helper.",
                                    platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("Bundlewright");
    daemon.claim({installhelper::kBundlewrightServiceName}); // before its start-up moves
    // The service manager does not end the process while it sets up.
    platform::tube::transactionBegin(kStartupTransaction);
    static const auto* env = new BundlewrightEnvironment{ZEFileManager::defaultManager(),
                                                         ZEGlobalConfiguration::sharedInstance()};
    gLogHandle.store(ZEHSetUpLogging(*env), std::memory_order_release);
    ZELog(kZELogLevelDebug, "main", "%@ built at %s %s started",
          std::string(kBundlewrightServiceName), __DATE__, __TIME__);
    static const auto* delegate = new BundlewrightDelegate(*env);
    daemon.serve(
        kBundlewrightServiceName,
        [](const std::shared_ptr<platform::tube::Connection>& connection) {
            return delegate->listener_shouldAcceptNewConnection(connection);
        },
        BundlewrightListenerQueue());
    platform::tube::transactionEnd(kStartupTransaction);
    return daemon.run();
}
