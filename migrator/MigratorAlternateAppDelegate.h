#pragma once

#include "platform/appstate/TRXAlternateSystemApp.h"
#include "platform/dispatch/Semaphore.h"

#include <atomic>

namespace carryover {

// The unlock screen's delegate: brings the screen back until the user has really unlocked.
// When the screen cannot be launched at all, the wait ends at the first unlock after boot.
class MigratorAlternateAppDelegate : public platform::appstate::TRXAlternateSystemAppDelegate {
public:
    ~MigratorAlternateAppDelegate() override;

    void waitUntilGatescreenDidFinishUnlock();

    void alternateSystemAppDidLaunch(platform::appstate::TRXAlternateSystemApp& app) override;
    void alternateSystemAppDidExitWithStatus(platform::appstate::TRXAlternateSystemApp& app,
                                             int status) override;
    void alternateSystemAppDidTerminateWithSignal(platform::appstate::TRXAlternateSystemApp& app,
                                                  int signal) override;
    void alternateSystemAppDidFailToLaunchWithError(platform::appstate::TRXAlternateSystemApp& app,
                                                    const platform::Error& error) override;

private:
    void signalOnce();
    void waitForFirstUnlock();

    platform::dispatch::Semaphore sema_;
    std::atomic<bool> signalled_ = false;
    std::atomic<int> firstUnlockToken_ = 0;
};

} // namespace carryover
