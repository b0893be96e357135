#pragma once

#include "platform/appstate/TRXAlternateSystemApp.h"
#include "platform/dispatch/Semaphore.h"

#include <memory>

namespace carryover {

inline constexpr const char* kKQMonitorTerminateNotification =
    "com.velbin.RelocatekitMonitor.terminate";

// The monitor app kept up while the plug-ins run, and asked to leave at the end; terminate
// never waits more than about 120 s.
class MonitorApp : public platform::appstate::TRXAlternateSystemAppDelegate,
                   public std::enable_shared_from_this<MonitorApp> {
public:
    MonitorApp() = default;

    void activate();
    void terminate();

    void alternateSystemAppDidLaunch(platform::appstate::TRXAlternateSystemApp& app) override;
    void alternateSystemAppDidExitWithStatus(platform::appstate::TRXAlternateSystemApp& app,
                                             int status) override;
    void alternateSystemAppDidTerminateWithSignal(platform::appstate::TRXAlternateSystemApp& app,
                                                  int signal) override;
    void alternateSystemAppDidFailToLaunchWithError(platform::appstate::TRXAlternateSystemApp& app,
                                                    const platform::Error& error) override;

private:
    std::unique_ptr<platform::appstate::TRXAlternateSystemApp> monitorApp_;
    platform::dispatch::Semaphore terminateSemaphore_;
    platform::dispatch::Semaphore launchSemaphore_;
};

} // namespace carryover
