/*
 * Stops the histogram worker once the lock state becomes 0. The handler, on the notification
 * queue, clears the run flag and then sends SIGUSR1 until the worker has left its request. The
 * worker brackets each request with beginRequest() and endRequest(); atomics and one mutex carry
 * the state between the two threads. A collection calls reset(), start(), the brackets and
 * cancel() in that order.
 */
#include "housekeeping/Chorewheel/LockStateWatch.h"

#include "platform/devinfo/DeviceInformation.h"
#include "platform/notify/Notify.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace chorewheel {

namespace {

std::atomic<pid_t> interruptedThread{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Async-signal-safe: the log line is written by the worker once its call returned.
void onInterrupt(int) {
    interruptedThread.store(::gettid());
}

// A signal that lands just before the call waits is lost, so it is sent again until the
// worker is out of the request.
constexpr auto kInterruptRetry = std::chrono::milliseconds(5);

} // namespace

const char* lockStateNotificationName() {
    auto deviceClass = QDCopyAnswer("DeviceClass");
    if (deviceClass && deviceClass->isString() && deviceClass->asString() == "VelbinTV")
        return kBackgroundStateNotification;
    return kLockStateNotification;
}

LockStateWatch& LockStateWatch::shared() {
    // Never deleted, so a handler can't meet a destroyed object at process exit.
    static LockStateWatch* watch = new LockStateWatch();
    return *watch;
}

void LockStateWatch::reset() {
    handled_ = false;
    std::lock_guard<std::mutex> lock(workerMutex_);
    hasWorker_ = false;
}

bool LockStateWatch::start(std::shared_ptr<platform::dispatch::Queue> queue) {
    {
        std::lock_guard<std::mutex> lock(workerMutex_);
        worker_ = ::pthread_self();
        hasWorker_ = true;
    }
    // Set before registering: a handler that runs straight away clears it, and a later store would
    // undo that.
    run_ = true;
    int token = -1;
    uint32_t status = notify_register_dispatch(lockStateNotificationName(), &token,
                                               std::move(queue), [this](int t) { onLockState(t); });
    if (status != NOTIFY_STATUS_OK)
        return false;
    token_ = token;
    uint64_t state = 1;
    // Covers a state that was already 0 before the registration, for which no notification need
    // come.
    if (notify_get_state(token, &state) == NOTIFY_STATUS_OK && state == 0)
        run_ = false;
    return true;
}

void LockStateWatch::cancel() {
    if (token_ >= 0)
        notify_cancel(token_);
    token_ = -1;
    std::lock_guard<std::mutex> lock(workerMutex_);
    hasWorker_ = false;
}

bool LockStateWatch::beginRequest() {
    // Raised before the run flag is read, while onLockState() clears that flag before this one is
    // read. So either the worker sees the cleared flag or the handler sees a request to break.
    inRequest_ = true;
    if (run_)
        return true;
    inRequest_ = false;
    return false;
}

void LockStateWatch::endRequest() {
    inRequest_ = false;
}

void LockStateWatch::onLockState(int token) {
    uint64_t state = 0;
    if (notify_get_state(token, &state) != NOTIFY_STATUS_OK)
        return;
    if (handled_ || state != 0)
        return;
    handled_ = true;
    run_ = false;
    interruptWorker();
}

void LockStateWatch::interruptWorker() {
    for (;;) {
        {
            // Taken anew each round and released for the sleep, so that cancel() can take it.
            std::lock_guard<std::mutex> lock(workerMutex_);
            if (!hasWorker_ || !inRequest_)
                return;
            ::pthread_kill(worker_, SIGUSR1);
        }
        std::this_thread::sleep_for(kInterruptRetry);
    }
}

void installInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the call in progress must end
    ::sigaction(SIGUSR1, &action, nullptr);
}

pid_t takeInterruptedThread() {
    return interruptedThread.exchange(0);
}

} // namespace chorewheel
