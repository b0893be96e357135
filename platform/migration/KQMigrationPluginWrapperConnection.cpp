/*
 * Launches a wrapper process for one plug-in, sends it the context over a socket pair and turns
 * its answer and exit status into one completion call. The caller's thread does the checks, claims
 * the connection and spawns the process; a detached watcher thread then exchanges data, reaps the
 * wrapper and reports. Both sides meet only in the shared Run, whose mutex guards the process
 * identifier, its descriptor and the busy flag. The watcher holds its own reference to Run, so it
 * can finish after the connection object is gone.
 */
#include "platform/migration/KQMigrationPluginWrapperConnection.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/PropertyList.h"
#include "platform/migration/KQPluginFileSystemRep.h"
#include "platform/migration/KQPluginWrapperProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::migration {

// What the connection and its watcher thread share about the run under way.
struct KQMigrationPluginWrapperConnection::Run {
    // Guards the three fields below; take it for each read or write of them.
    std::mutex mutex;
    pid_t pid = 0;
    int pidfd = -1; // open from the start until the wrapper is reaped
    // Set before the spawn, while pid is still 0, so pid alone cannot tell whether the connection
    // is free.
    bool busy = false;
};

namespace {

// Where the descriptors handed to the wrapper are moved first.
constexpr int kLowestFreeFd = 10;

// An answer longer than this is no answer.
constexpr size_t kMaxAnswerBytes = 16;

platform::Error wrapperError(KQPluginWrapperError code, const std::string& what) {
    return platform::Error::withDescription(kKQPluginWrapperErrorDomain, code, what);
}

// The wrapper in a process group of its own, with the socket and the library at their
// descriptors and no other, default signal dispositions and no blocked signal; its pid, or -1.
pid_t spawnWrapper(int socketFd, int libraryFd, const std::string& program,
                   const std::string& bundlePath) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, socketFd, kKQWrapperSocketFd);
    posix_spawn_file_actions_adddup2(&actions, libraryFd, kKQWrapperLibraryFd);
    // File actions run in the order added, so this must follow both dup2 calls: their sources lie
    // above the library's descriptor and would otherwise be closed before being copied.
    posix_spawn_file_actions_addclosefrom_np(&actions, kKQWrapperLibraryFd + 1);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A signal mask and ignored signals survive exec, so without these two settings the wrapper
    // would inherit the caller's.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 asks for a new group whose id is the child's own pid; reap relies on that when it
    // kills -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    std::string program0 = program, argument = bundlePath;
    char* argv[] = {program0.data(), argument.data(), nullptr};
    pid_t pid = -1;
    int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number instead of setting errno, and the caller reads errno.
    if (failed) {
        errno = failed;
        return -1;
    }
    return pid;
}

// Runs on the detached thread and owns the near end of the socket, which it closes once the
// wrapper is reaped.
class Watcher {
public:
    Watcher(std::shared_ptr<KQMigrationPluginWrapperConnection::Run> run, int socketFd,
            platform::Data context, KQMigrationPluginWrapperConnection::Completion completion)
        : run_(std::move(run)), socket_(socketFd), context_(std::move(context)),
          completion_(std::move(completion)) {}

    void operator()() {
        exchangeUntilExit();
        // Comes before the socket is closed, as it may still read the last of the answer, and
        // before finish, so the connection is already free when the completion runs.
        int status = reap();
        ::close(socket_);
        finish(status);
    }

private:
    void exchangeUntilExit() {
        ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
        for (;;) {
            // The process descriptor turns readable when the wrapper exits. Once the far side has
            // closed, the socket's slot holds -1, which poll skips; a closed socket would
            // otherwise wake the loop again and again.
            pollfd fds[2] = {{pidfd(), POLLIN, 0}, {socketOpen_ ? socket_ : -1, POLLIN, 0}};
            // Asked for only while some context is left, since an idle socket is nearly always
            // writable and poll would return at once.
            if (written_ < context_.size())
                fds[1].events |= POLLOUT;
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                // Leaving early still ends the run, because reap kills the process group before it
                // waits.
                return;
            }
            if (fds[1].revents & POLLOUT)
                writeSome();
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
                readSome();
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
                return;
        }
    }

    // The number may be used after the lock is released: only reap closes it, later and on this
    // same thread.
    int pidfd() {
        std::lock_guard lock(run_->mutex);
        return run_->pidfd;
    }

    void writeSome() {
        // A send may take only part: of 5000 bytes, 4096 may go first, leaving written_ at 4096
        // and 904 for the next round. MSG_NOSIGNAL turns a closed far side into an error instead
        // of a SIGPIPE.
        ssize_t n = ::send(socket_, context_.data() + written_, context_.size() - written_,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            written_ += size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            written_ = context_.size(); // the wrapper stopped reading: it will not get the rest
        // Closing only the write side shows the wrapper the end of the context and leaves the way
        // open for its answer.
        if (written_ == context_.size())
            ::shutdown(socket_, SHUT_WR);
    }

    // Reads what is there; false once the far side is closed.
    bool readSome() {
        for (;;) {
            char buffer[64];
            ssize_t n = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                // Keeps at most 17 bytes, one over the limit: with 10 held and 10 more arriving,
                // 20 are cut to 17. The extra byte marks an answer as too long, while reading on
                // keeps the wrapper from blocking on a full socket.
                answer_.append(buffer, size_t(std::min<size_t>(size_t(n), kMaxAnswerBytes + 1)));
                if (answer_.size() > kMaxAnswerBytes)
                    answer_.resize(kMaxAnswerBytes + 1);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return true;
            // Reached at end of stream (n is 0) or on a lasting error.
            socketOpen_ = false;
            return false;
        }
    }

    // The wrapper has exited and is a zombie, so its pid (and process group) cannot have been
    // reused yet: end whatever the plug-in left in the group, take the last of the answer,
    // then reap it.
    int reap() {
        pid_t pid;
        {
            std::lock_guard lock(run_->mutex);
            pid = run_->pid;
        }
        ::kill(-pid, SIGKILL);
        if (socketOpen_)
            readSome();
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // One locked step clears everything, so sendSignal sees either a live descriptor or -1,
        // never a closed number.
        std::lock_guard lock(run_->mutex);
        ::close(run_->pidfd);
        run_->pidfd = -1;
        run_->pid = 0;
        run_->busy = false;
        return status;
    }

    // How the wrapper ended outranks what it said: a YES followed by exit status 3 is still an
    // error. The answer must match exactly, so extra bytes count as no answer.
    void finish(int status) {
        auto completion = std::move(completion_);
        if (WIFSIGNALED(status))
            return completion(false, wrapperError(kKQPluginWrapperErrorSignal,
                                                  "The plug-in wrapper ended by signal " +
                                                      std::to_string(WTERMSIG(status))));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return completion(false, wrapperError(kKQPluginWrapperErrorExitStatus,
                                                  "The plug-in wrapper exited with status " +
                                                      std::to_string(WEXITSTATUS(status))));
        if (answer_ == kKQWrapperAnswerYes)
            return completion(true, std::nullopt);
        if (answer_ == kKQWrapperAnswerNo)
            return completion(false, std::nullopt);
        completion(false, wrapperError(kKQPluginWrapperErrorNoAnswer,
                                       "The plug-in wrapper exited without an answer"));
    }

    std::shared_ptr<KQMigrationPluginWrapperConnection::Run> run_;
    int socket_;
    platform::Data context_;
    KQMigrationPluginWrapperConnection::Completion completion_;
    size_t written_ = 0;
    bool socketOpen_ = true;
    std::string answer_;
};

} // namespace

std::shared_ptr<KQMigrationPluginWrapperConnection>
KQMigrationPluginWrapperConnection::connection() {
    return std::shared_ptr<KQMigrationPluginWrapperConnection>(
        new KQMigrationPluginWrapperConnection());
}

KQMigrationPluginWrapperConnection::KQMigrationPluginWrapperConnection()
    : run_(std::make_shared<Run>()) {}

KQMigrationPluginWrapperConnection::~KQMigrationPluginWrapperConnection() {
    // Kills but does not wait; the watcher still reaps the wrapper and calls the completion.
    invalidate();
}

void KQMigrationPluginWrapperConnection::resume() {
    resumed_ = true;
}

pid_t KQMigrationPluginWrapperConnection::pid() const {
    std::lock_guard lock(run_->mutex);
    return run_->pid;
}

bool KQMigrationPluginWrapperConnection::sendSignal(int signal) {
    // Held across the system call so reap cannot close the descriptor and let its number be reused
    // in between.
    std::lock_guard lock(run_->mutex);
    if (run_->pidfd < 0)
        return false;
    return ::syscall(SYS_pidfd_send_signal, run_->pidfd, signal, nullptr, 0) == 0;
}

void KQMigrationPluginWrapperConnection::invalidate() {
    sendSignal(SIGKILL);
}

void KQMigrationPluginWrapperConnection::runPluginAtPath(const std::string& path,
                                                         const platform::Value& context,
                                                         Completion completion) {
    // Launch failures call the completion on the caller's thread, before runPluginAtPath returns.
    auto launchFailed = [&](const std::string& why) {
        completion(false, wrapperError(kKQPluginWrapperErrorLaunch, why));
    };
    auto bytes = platform::writeBinaryPropertyList(context);
    if (!bytes)
        return launchFailed("The context is no property list: " + bytes.error().description());
    std::string program = platform::DevicePath(kKQPluginWrapperPath);
    if (::access(program.c_str(), X_OK) != 0)
        return launchFailed("No plug-in wrapper at " + program);
    // Checked here, where the platform key is at hand; the wrapper loads this very file.
    std::string why;
    platform::FileDescriptor library =
        KQPluginFileSystemRep::openVerifiedLibraryOfBundle(path, &why);
    if (!library.valid())
        return launchFailed(path + ": " + why);
    {
        // Testing and setting busy under one lock lets only one of two simultaneous callers go on;
        // each failure from here on must clear it again.
        std::lock_guard lock(run_->mutex);
        if (run_->busy)
            return launchFailed("A plug-in already runs on this connection");
        run_->busy = true;
    }
    int sockets[2];
    // Close-on-exec keeps these ends out of other programs the process starts; a stray copy of the
    // far end would hold back the end of stream.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        std::lock_guard lock(run_->mutex);
        run_->busy = false;
        return launchFailed(std::string("socketpair: ") + std::strerror(errno));
    }
    // Above the wrapper's descriptors, so neither dup2 lands on the other's source.
    platform::FileDescriptor childSocket(::fcntl(sockets[1], F_DUPFD_CLOEXEC, kLowestFreeFd));
    platform::FileDescriptor childLibrary(::fcntl(library.get(), F_DUPFD_CLOEXEC, kLowestFreeFd));
    ::close(sockets[1]);
    pid_t pid = childSocket.valid() && childLibrary.valid()
                    ? spawnWrapper(childSocket.get(), childLibrary.get(), program, path)
                    : -1;
    // The child has not been waited for, so its pid cannot yet belong to another process, even if
    // it has already exited.
    int pidfd = pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (pidfd < 0) {
        // Saved first, since kill, waitpid and close may overwrite errno.
        int saved = errno;
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(sockets[0]);
        std::lock_guard lock(run_->mutex);
        run_->busy = false;
        return launchFailed(std::string("Could not start the plug-in wrapper: ") +
                            std::strerror(saved));
    }
    {
        // Must be done before the watcher starts, which takes both values from Run.
        std::lock_guard lock(run_->mutex);
        run_->pid = pid;
        run_->pidfd = pidfd;
    }
    std::thread(Watcher(run_, sockets[0], std::move(*bytes), std::move(completion))).detach();
}

} // namespace platform::migration
