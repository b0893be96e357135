// wareferryd: the watch's end of app transfers from the phone.
#include "appinstall/FRYInstallerReceiver.h"
#include "appinstall/FRYLog.h"
#include "appinstall/FRYUtilities.h"
#include "appinstall/FRYWristelApplicationInstaller.h"
#include "appinstall/FRYWristelSyncConnection.h"
#include "platform/daemon/Daemon.h"
#include "platform/fs/MakePath.h"
#include "platform/tube/Transaction.h"

#include <cerrno>

static void makeDataDirectory() {
    const std::string path = appinstall::FRYDataDirectoryURL().path();
    int rc = platform::fs::mkpath_np(path.c_str(), 0755);
    if (rc != 0 && rc != EEXIST)
        appinstall::FRYLog(kFRYLogLevelError, "main", "Failed to create data directory at %@ : %@", path,
                           platform::Error::posix(rc));
}

int main() {
    platform::daemon::Daemon daemon("wareferryd");
    // Held until start-up is done, so the daemon is not ended half set up.
    auto startup = platform::tube::Transaction::begin("com.velbin.wareferryd.startup");
    appinstall::FRYSetUpLogging();
    makeDataDirectory();
    auto receiver = appinstall::FRYInstallerReceiver::sharedInstaller();
    receiver->beginReceiving();
    // Without the phone's service there is nothing to do: svcmgr starts it again.
    if (!receiver->hasSocket())
        daemon.fail("open the phone link's service", platform::Error::posix(ENOTCONN));
    // Takes back the system-app installs an earlier run left.
    appinstall::FRYWristelApplicationInstaller::sharedApplicationInstaller();
    // The phone's sync requests are answered from here on; without the service the daemon
    // still receives transfers.
    if (!appinstall::FRYWristelSyncConnection::sharedSyncConnection())
        appinstall::FRYLog(kFRYLogLevelError, "main", "Failed to open the app sync service");
    startup->end();
    appinstall::FRYLog(kFRYLogLevelNotice, "main", "Serving the phone's transfers and sync requests");
    return daemon.run();
}
