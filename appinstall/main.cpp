// wareferryd: the watch's end of app transfers from the phone, the phone's view of the watch's
// apps, and the application-manager service for processes on the watch.
#include "appinstall/FRYInstallerReceiver.h"
#include "appinstall/FRYLaunchEventHandler.h"
#include "appinstall/FRYLog.h"
#include "appinstall/FRYRunbookRegistry.h"
#include "appinstall/FRYRunbookWatcher.h"
#include "appinstall/FRYUtilities.h"
#include "appinstall/FRYWristelApplicationInstaller.h"
#include "appinstall/FRYWristelApplicationManagerClient.h"
#include "appinstall/FRYWristelApplicationManagerProtocol.h"
#include "appinstall/FRYWristelMaintenanceScheduler.h"
#include "appinstall/FRYWristelSyncConnection.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/dispatch/Queue.h"
#include "platform/tube/Transaction.h"

#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <sys/stat.h>

using namespace appinstall;

static constexpr const char* kEventQueueLabel = "com.velbin.wareferryd.tube_event";

static void makeDataDirectory() {
    const std::string path = FRYDataDirectoryURL().path();
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        FRYLog(kFRYLogLevelError, "main", "Failed to create data directory at %s: %s", path,
               std::string(std::strerror(errno)));
}

// Made first, as the watcher and the maintenance run report to it. Without the service the
// daemon still receives transfers.
static std::shared_ptr<FRYWristelSyncConnection> syncConnection() {
    auto sync = FRYWristelSyncConnection::sharedSyncConnection();
    if (!sync)
        FRYLog(kFRYLogLevelError, "main", "Failed to open the app sync service");
    return sync;
}

// An app arrives in frames of up to 8 MiB, each freed once extracted before the next is read.
// Kept in the heap rather than unmapped or trimmed, the next frame lands in pages already
// mapped instead of faulting in fresh ones for every frame.
static void keepFrameBuffersInTheHeap() {
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

int main(int argc, char** argv) {
    keepFrameBuffersInTheHeap();
    platform::cli::CommandLine line("wareferryd",
                                    "The watch's end of app transfers from the phone.",
                                    platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("wareferryd");
    daemon.claim({appinstall::kFRYApplicationManagerServiceName}); // before its staging and data
    // Held until start-up is done, so the daemon is not ended half set up.
    auto startup = platform::tube::Transaction::begin("com.velbin.wareferryd.startup");
    FRYSetUpLogging();
    makeDataDirectory();
    // Without the phone's service (logged) transfers wait for none; the rest still serves.
    FRYInstallerReceiver::sharedInstaller()->beginReceiving();
    auto sync = syncConnection();
    auto watcher = FRYRunbookWatcher::sharedWatcher(
        {FRYRunbookRegistry::platformRegistry(), sync, FRYRunbookWatcher::availableAppsURL()});
    auto eventQueue = platform::dispatch::Queue::serial(kEventQueueLabel);
    FRYWristelMaintenanceScheduler::sharedInstance(sync)->registerActivity(eventQueue);
    auto events = std::make_shared<FRYLaunchEventHandler>(watcher, sync);
    FRYLaunchEventHandler::registerRegistryStream(events, eventQueue);
    FRYWristelApplicationManagerClient::configureService(daemon);
    // Takes back the system-app installs an earlier run left.
    FRYWristelApplicationInstaller::sharedApplicationInstaller();
    FRYLaunchEventHandler::registerProfileStream(events, eventQueue);
    startup->end();
    FRYLog(kFRYLogLevelNotice, "main", "Serving the phone's transfers and sync requests");
    return daemon.run();
}
