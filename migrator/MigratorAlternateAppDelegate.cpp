#include "migrator/MigratorAlternateAppDelegate.h"

#include "platform/dispatch/Queue.h"
#include "platform/keybagclient/KeybagClient.h"
#include "platform/migration/KQLog.h"
#include "platform/notify/Notify.h"

namespace carryover {

using platform::Value;
using platform::appstate::TRXAlternateSystemApp;

MigratorAlternateAppDelegate::~MigratorAlternateAppDelegate() {
    if (int token = firstUnlockToken_.load())
        notify_cancel(token);
}

void MigratorAlternateAppDelegate::waitUntilGatescreenDidFinishUnlock() {
    sema_.wait();
}

void MigratorAlternateAppDelegate::signalOnce() {
    if (!signalled_.exchange(true))
        sema_.signal();
}

void MigratorAlternateAppDelegate::alternateSystemAppDidLaunch(TRXAlternateSystemApp&) {
    _KQLogFunc(7, "Unlock screen launched successfully.");
}

void MigratorAlternateAppDelegate::alternateSystemAppDidExitWithStatus(TRXAlternateSystemApp& app,
                                                                       int status) {
    if (status != 0) {
        _KQLogFunc(3, "Unlock screen exited with code %@. Bringing it up again.",
                   Value(int64_t(status)));
        app.activate();
        return;
    }
    if (QLVDeviceUnlockedSinceBoot() == 1) {
        signalOnce();
        return;
    }
    _KQLogFunc(3, "Unlock screen exited with code 0, but we're still not unlocked! Bringing it "
                  "up again.");
    app.activate();
}

void MigratorAlternateAppDelegate::alternateSystemAppDidTerminateWithSignal(
    TRXAlternateSystemApp& app, int signal) {
    _KQLogFunc(3, "Unlock screen terminated with signal %@. Bringing it up again.",
               Value(int64_t(signal)));
    app.activate();
}

void MigratorAlternateAppDelegate::alternateSystemAppDidFailToLaunchWithError(
    TRXAlternateSystemApp& app, const platform::Error& error) {
    _KQLogFunc(3, "%@ failed to launch: %@", app.bundleIdentifier(), error);
    waitForFirstUnlock();
}

// Nothing will bring the screen back: the user's first unlock, however made, ends the wait.
void MigratorAlternateAppDelegate::waitForFirstUnlock() {
    int token = 0;
    uint32_t status =
        notify_register_dispatch(platform::keybagclient::kLockvaultFirstUnlockNotifyToken, &token,
                                 platform::dispatch::globalQueue(), [this](int) {
                                     if (QLVDeviceUnlockedSinceBoot() == 1)
                                         signalOnce();
                                 });
    if (status == NOTIFY_STATUS_OK)
        firstUnlockToken_ = token;
    // An unlock before the registration posted nothing we could hear.
    if (QLVDeviceUnlockedSinceBoot() == 1)
        signalOnce();
}

} // namespace carryover
