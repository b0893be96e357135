#include "migrator/MonitorApp.h"

#include "platform/appstate/AlternateSystemAppsInstall.h"
#include "platform/migration/KQLog.h"
#include "platform/notify/Notify.h"

#include <chrono>

namespace carryover {

using platform::Value;
using platform::appstate::TRXAlternateSystemApp;

namespace {

constexpr auto kTerminateDeadline = std::chrono::seconds(120);

} // namespace

void MonitorApp::activate() {
    monitorApp_ =
        std::make_unique<TRXAlternateSystemApp>(platform::appstate::kRelocatekitMonitorBundleId);
    monitorApp_->setDelegate(shared_from_this());
    monitorApp_->activate();
}

void MonitorApp::terminate() {
    auto deadline = platform::Clock::deadline(kTerminateDeadline);
    launchSemaphore_.waitUntil(deadline);
    notify_post(kKQMonitorTerminateNotification);
    terminateSemaphore_.waitUntil(deadline);
    if (monitorApp_) {
        monitorApp_->terminate();
        monitorApp_->setDelegate(nullptr);
        monitorApp_.reset();
    }
}

void MonitorApp::alternateSystemAppDidLaunch(TRXAlternateSystemApp&) {
    _KQLogFunc(3, "Monitor launched");
    launchSemaphore_.signal();
}

void MonitorApp::alternateSystemAppDidExitWithStatus(TRXAlternateSystemApp&, int status) {
    _KQLogFunc(3, "Monitor exited with status %@.", Value(int64_t(status)));
    terminateSemaphore_.signal();
}

void MonitorApp::alternateSystemAppDidTerminateWithSignal(TRXAlternateSystemApp&, int signal) {
    _KQLogFunc(3, "Monitor terminated with signal %@.", Value(int64_t(signal)));
    terminateSemaphore_.signal();
}

void MonitorApp::alternateSystemAppDidFailToLaunchWithError(TRXAlternateSystemApp& app,
                                                            const platform::Error& error) {
    _KQLogFunc(3, "MigrationMonitor app %@ failed to launch with error %@.", app.bundleIdentifier(),
               error);
    launchSemaphore_.signal();
    terminateSemaphore_.signal();
}

} // namespace carryover
