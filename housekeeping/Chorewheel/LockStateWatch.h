#pragma once

#include "platform/dispatch/Queue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/types.h>

namespace chorewheel {

inline constexpr const char* kLockStateNotification = "com.velbin.launchyard.lockstate";
inline constexpr const char* kBackgroundStateNotification = "com.velbin.velbintv.backgroundstate";

// The home screen's lock state, or the TV's background state, by the device class.
const char* lockStateNotificationName();

// The process-wide flags of a collection: the run flag (the histograms may be gathered), the
// handled flag (a state of 0 was acted on) and the worker thread. The lock-state handler
// writes them on the notification queue; the worker reads them between requests.
class LockStateWatch {
public:
    static LockStateWatch& shared();

    // Before a worker starts: no state of 0 handled, no worker.
    void reset();

    // Worker side. Sets the run flag and registers for the lock state on `queue`; a first
    // state of 0 clears the flag at once. False when the registration failed.
    bool start(std::shared_ptr<platform::dispatch::Queue> queue);
    // Once it returns the handler no longer runs.
    void cancel();
    // Brackets one request: false (and nothing to end) when the run flag is already clear.
    bool beginRequest();
    void endRequest();

    // The notification's handler.
    void onLockState(int token);

private:
    LockStateWatch() = default;
    void interruptWorker();

    std::atomic<bool> run_{false};
    std::atomic<bool> handled_{false};
    std::atomic<bool> inRequest_{false};
    // The worker's identity; held while it is signalled, so it is never signalled once gone.
    std::mutex workerMutex_;
    bool hasWorker_ = false;
    pthread_t worker_{};
    int token_ = -1;
};

// SIGUSR1 without SA_RESTART, only to break a control call in progress; the thread it hit is
// noted for takeInterruptedThread().
void installInterruptHandler();
// The thread id SIGUSR1 reached since the last call, or 0.
pid_t takeInterruptedThread();

} // namespace chorewheel
