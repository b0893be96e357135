#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::appstate {

// Keys of a change dictionary.
inline constexpr const char* TRXApplicationStateDisplayIDKey = "TRXApplicationStateDisplayID";
inline constexpr const char* TRXApplicationStateKey = "TRXApplicationState";

enum TRXApplicationState : uint64_t {
    TRXApplicationStateUnknown = 0,
    TRXApplicationStateTerminated = 1,
    TRXApplicationStateBackgroundTaskSuspended = 2,
    TRXApplicationStateBackgroundRunning = 4,
    TRXApplicationStateForegroundRunning = 8,
    TRXApplicationStateProcessServer = 16,
    TRXApplicationStateForegroundRunningObscured = 32,
};

// Reports the process-state changes of the bundles in its interest list, in any process of
// the device: each state lives in the notification hub under the bundle's name, and each
// change is a post there. Nothing runs the apps here, so the states are whatever tests set.
class TRXApplicationStateMonitor {
public:
    using Handler = std::function<void(const Dictionary& change)>;

    TRXApplicationStateMonitor();
    // Once it returns, the handler is not called again.
    ~TRXApplicationStateMonitor();
    TRXApplicationStateMonitor(const TRXApplicationStateMonitor&) = delete;
    TRXApplicationStateMonitor& operator=(const TRXApplicationStateMonitor&) = delete;

    // Called on a serial queue of the monitor's, once for each change of an interesting bundle.
    void setHandler(Handler handler);
    // Replaces the interest list.
    void updateInterestedBundleIDs(const std::vector<std::string>& bundleIDs);
    // The bundle's current state; unknown (0) when none was ever set.
    uint64_t applicationStateForApplication(const std::string& bundleID) const;

    // Sets a bundle's state for every monitor on the device.
    static Status setApplicationStateForTesting(const std::string& bundleID, uint64_t state);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace platform::appstate
