/*
 * Starts a registered program as a child process and reports its life to a delegate. The app
 * object and its detached threads share one State, which outlives the app while a thread still
 * needs it. activate spawns the child, then one thread reports the launch, waits on the process
 * descriptor and reports the end. Each report goes through tellDelegate, which drops it when the
 * app or the delegate has gone.
 */
#include "platform/appstate/TRXAlternateSystemApp.h"

#include "platform/foundation/DevicePath.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::appstate {

// Two locks are taken in a fixed order, calling before mutex, by tellDelegate and by the
// destructor. mutex guards the fields below and is not held during a delegate call, so a delegate
// may call pid, terminate, activate or setDelegate.
struct TRXAlternateSystemApp::State {
    std::mutex mutex;
    // Held across each delegate call, so that the app object does not go while one runs (a
    // delegate may still drop the app from inside its call).
    std::recursive_mutex calling;
    std::weak_ptr<TRXAlternateSystemAppDelegate> delegate;
    TRXAlternateSystemApp* app = nullptr; // cleared when the app object goes
    pid_t pid = 0;
    // Set and cleared together with pid; -1 while no child is watched.
    int pidfd = -1;
};

namespace {

using Delegate = TRXAlternateSystemAppDelegate;

// Keeps the identifier a single file name inside the apps directory: "../x" fails on its leading
// dot and "a/b" on its slash.
bool validBundleId(const std::string& id) {
    return !id.empty() && id[0] != '.' && id.find('/') == std::string::npos;
}

// Calls the delegate with the app, unless either has gone.
template <class State, class Call>
void tellDelegate(const std::shared_ptr<State>& state, Call call) {
    std::lock_guard calling(state->calling);
    // The strong reference keeps the delegate alive for the length of the call, though State holds
    // it weakly.
    std::shared_ptr<Delegate> delegate;
    TRXAlternateSystemApp* app = nullptr;
    {
        std::lock_guard guard(state->mutex);
        delegate = state->delegate.lock();
        app = state->app;
    }
    if (delegate && app)
        call(*delegate, *app);
}

// Waits for the end of the process behind pidfd, then reports it; on its own thread.
template <class State> void watch(std::shared_ptr<State> state, int pidfd) {
    pollfd waiting{pidfd, POLLIN, 0};
    // A process descriptor becomes readable when its process ends; there is no timeout, and an
    // interrupted wait starts again.
    while (::poll(&waiting, 1, -1) < 0 && errno == EINTR) {
    }
    siginfo_t info{};
    while (::waitid(P_PIDFD, id_t(pidfd), &info, WEXITED) != 0 && errno == EINTR) {
    }
    {
        // Cleared before the descriptor is closed, so terminate cannot signal through a closed or
        // reused number, and before the report, so a delegate may call activate again from inside
        // it.
        std::lock_guard guard(state->mutex);
        state->pid = 0;
        state->pidfd = -1;
    }
    ::close(pidfd);
    // si_status holds the exit status after CLD_EXITED, and the signal number when a signal ended
    // the process.
    if (info.si_code == CLD_EXITED)
        tellDelegate(state, [&](Delegate& d, TRXAlternateSystemApp& app) {
            d.alternateSystemAppDidExitWithStatus(app, info.si_status);
        });
    else
        tellDelegate(state, [&](Delegate& d, TRXAlternateSystemApp& app) {
            d.alternateSystemAppDidTerminateWithSignal(app, info.si_status);
        });
}

} // namespace

TRXAlternateSystemApp::TRXAlternateSystemApp(std::string bundleId)
    : bundleId_(std::move(bundleId)), state_(std::make_shared<State>()) {
    state_->app = this;
}

TRXAlternateSystemApp::~TRXAlternateSystemApp() {
    // Waits out a call on another thread; once app is null, later reports are dropped while the
    // watching thread still reaps the child.
    std::lock_guard calling(state_->calling);
    std::lock_guard guard(state_->mutex);
    state_->app = nullptr;
}

void TRXAlternateSystemApp::setDelegate(
    const std::shared_ptr<TRXAlternateSystemAppDelegate>& delegate) {
    std::lock_guard guard(state_->mutex);
    state_->delegate = delegate;
}

pid_t TRXAlternateSystemApp::pid() const {
    std::lock_guard guard(state_->mutex);
    return state_->pid;
}

void TRXAlternateSystemApp::activate() {
    auto state = state_;
    std::unique_lock guard(state->mutex);
    if (state->pid != 0)
        return;
    // Failures are reported from a new thread, so activate does not run the delegate on its
    // caller's stack. The thread takes copies of state and error because this frame may be gone by
    // then.
    auto fail = [&](int errnum, const std::string& why) {
        guard.unlock();
        Error error = Error::posix(errnum, why);
        std::thread([state, error] {
            tellDelegate(state, [&](Delegate& d, TRXAlternateSystemApp& app) {
                d.alternateSystemAppDidFailToLaunchWithError(app, error);
            });
        }).detach();
    };
    std::string program = DevicePath(std::string(kAlternateSystemAppsDirectory) + "/" + bundleId_);
    struct stat st;
    // The identifier is checked first, so the path of a rejected one never reaches stat.
    if (!validBundleId(bundleId_) || ::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(ENOENT, "no alternate system app " + bundleId_);
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself instead of setting errno.
    if (int spawned = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ))
        return fail(spawned, "cannot start " + bundleId_);
    int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        // Without a descriptor the end cannot be watched safely: the child is ended at once.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return fail(errno, "cannot watch " + bundleId_);
    }
    state->pid = pid;
    state->pidfd = pidfd;
    guard.unlock();
    // One thread makes both reports, so the launch comes before the end even when the program
    // exits at once.
    std::thread([state, pidfd] {
        tellDelegate(state, [](Delegate& d, TRXAlternateSystemApp& app) {
            d.alternateSystemAppDidLaunch(app);
        });
        watch(state, pidfd);
    }).detach();
}

void TRXAlternateSystemApp::terminate() {
    // Holding the mutex keeps watch from clearing and closing the descriptor between the test and
    // the signal.
    std::lock_guard guard(state_->mutex);
    if (state_->pidfd >= 0)
        ::syscall(SYS_pidfd_send_signal, state_->pidfd, SIGTERM, nullptr, 0);
}

} // namespace platform::appstate
