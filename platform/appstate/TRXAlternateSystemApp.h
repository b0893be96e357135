#pragma once

#include "platform/foundation/Error.h"

#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace platform::appstate {

class TRXAlternateSystemApp;

// Told of an alternate app's life, on the facility's own thread (one per launch).
class TRXAlternateSystemAppDelegate {
public:
    virtual ~TRXAlternateSystemAppDelegate() = default;
    virtual void alternateSystemAppDidLaunch(TRXAlternateSystemApp& app) = 0;
    virtual void alternateSystemAppDidExitWithStatus(TRXAlternateSystemApp& app, int status) = 0;
    virtual void alternateSystemAppDidTerminateWithSignal(TRXAlternateSystemApp& app,
                                                          int signal) = 0;
    virtual void alternateSystemAppDidFailToLaunchWithError(TRXAlternateSystemApp& app,
                                                            const Error& error) = 0;
};

// Directory of the programs registered as alternate system apps: each is the executable
// named by its bundle identifier.
inline constexpr const char* kAlternateSystemAppsDirectory = "/System/Library/AlternateSystemApps";

// A system app that takes over the screen: activate starts the program registered for the
// bundle identifier and reports its launch, then its exit or the signal that ended it (or why
// it could not start), exactly once each, to the delegate. The end is watched through a
// process descriptor, so no other process's pid is ever signalled.
class TRXAlternateSystemApp {
public:
    explicit TRXAlternateSystemApp(std::string bundleId);
    // Does not end a running app; waits for a delegate call under way on another thread.
    ~TRXAlternateSystemApp();
    TRXAlternateSystemApp(const TRXAlternateSystemApp&) = delete;
    TRXAlternateSystemApp& operator=(const TRXAlternateSystemApp&) = delete;

    const std::string& bundleIdentifier() const { return bundleId_; }
    // Held weakly, as the platform's delegates are; null clears it.
    void setDelegate(const std::shared_ptr<TRXAlternateSystemAppDelegate>& delegate);

    // Starts it; does nothing while it runs.
    void activate();
    // Asks a running app to end (SIGTERM); its end reaches the delegate as usual.
    void terminate();
    // The running app's pid; 0 while none runs.
    pid_t pid() const;

private:
    struct State;
    std::string bundleId_;
    std::shared_ptr<State> state_;
};

} // namespace platform::appstate
