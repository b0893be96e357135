/*
 * Starts a program with fork and exec, with its standard streams redirected and, if asked, another
 * user and a socket at descriptor 3, and then tracks it until it is reaped. Arguments, environment
 * and files are prepared before the fork, because the child may not allocate memory. A pipe tells
 * the parent whether exec worked. Once an exit status is stored, the pid is neither signalled nor
 * waited for again.
 */
#include "tests/support/Process.h"

#include "tests/support/WaitUntil.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

// An entry without '=' counts as all name, since substr then runs to the end.
static std::string nameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// With A=0 inherited and overrides A=1 and A=2, the result holds A=2 alone; inherited entries come
// first.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& o : overrides)
            replaced = replaced || nameOf(o) == nameOf(entry);
        if (!replaced)
            out.push_back(entry);
    }
    // A later override of a name wins: getenv takes the first, so only the last is kept.
    for (size_t i = 0; i < overrides.size(); ++i) {
        bool overridden = false;
        for (size_t j = i + 1; j < overrides.size(); ++j)
            overridden = overridden || nameOf(overrides[j]) == nameOf(overrides[i]);
        if (!overridden)
            out.push_back(overrides[i]);
    }
    return out;
}

// The pointers lead into the given strings, so the vector must stay alive and unchanged until
// exec. The closing null is the end mark execve looks for.
static std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

static int openOutput(const std::string& path) {
    if (path.empty())
        return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Appending lets two separate opens of one path, for stdout and stderr, add to the file
    // without overwriting each other.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

struct ChildFds {
    int in = -1;
    int out = -1;
    int err = -1;
    int report = -1;   // close-on-exec; carries errno when exec fails
    int handover = -1; // becomes descriptor 3
};

// Root is uid 0, so a separate flag says whether to switch at all.
struct ChildIdentity {
    bool switchUser = false;
    uid_t uid = 0;
};

// The pid in LISTEN_PID is only known in the child; its digits are written there in place.
constexpr size_t kListenPidWidth = 10;
constexpr const char* kListenPidEntry = "LISTEN_PID=";

// Fills from the right and pads with zeros: 1234 becomes 0000001234. Ten digits hold the largest
// 32-bit pid.
static void writeDigits(char* digits, pid_t pid) {
    for (size_t i = kListenPidWidth; i-- > 0;) {
        digits[i] = char('0' + pid % 10);
        pid /= 10;
    }
}

[[noreturn]] static void failChild(int report, int status) {
    // Saved first, as the write may change errno.
    int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(status);
}

// Descriptor 3 becomes the handed-over socket; every other one past stdio closes on exec, so
// descriptors the test holds (sockets, pipes) keep nothing open in the child.
static int arrangeDescriptors(ChildFds fds, char* listenPid) {
    if (fds.handover < 0) {
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // The descriptors are only marked close-on-exec, so the report pipe still works until
        // exec.
        return fds.report;
    }
    // The dup2 below would close a report pipe sitting at 3, so it moves to 4 or higher first; the
    // caller must use the returned number.
    if (fds.report == 3)
        fds.report = ::fcntl(3, F_DUPFD_CLOEXEC, 4);
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand.
    if (fds.handover == 3)
        ::fcntl(3, F_SETFD, 0);
    else
        ::dup2(fds.handover, 3);
    ::close_range(4, ~0U, CLOSE_RANGE_CLOEXEC);
    // Exec keeps the pid, so the number written here is still right for the new program.
    if (listenPid)
        writeDigits(listenPid, ::getpid());
    return fds.report;
}

// In the forked child of a threaded process: async-signal-safe calls only.
[[noreturn]] static void becomeChild(ChildFds fds, ChildIdentity identity, pid_t parent,
                                     char** argv, char** envp, char* listenPid) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl call would trigger no signal; a changed parent pid
    // reveals that.
    if (::getppid() != parent)
        ::_exit(127);
    // Blocked signals and an ignored SIGPIPE would survive exec, so both are reset for the new
    // program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(fds.in, STDIN_FILENO);
    ::dup2(fds.out, STDOUT_FILENO);
    ::dup2(fds.err, STDERR_FILENO);
    const int report = arrangeDescriptors(fds, listenPid);
    // Groups and gid go first, since after giving up root the process may no longer change them.
    // The gid takes the same number as the uid.
    if (identity.switchUser &&
        (::setgroups(0, nullptr) < 0 || ::setresgid(identity.uid, identity.uid, identity.uid) < 0 ||
         ::setresuid(identity.uid, identity.uid, identity.uid) < 0))
        failChild(report, 126);
    ::execve(argv[0], argv, envp);
    failChild(report, 127);
}

static std::vector<std::string> handoverEnvironment(const Process::Launch& launch) {
    std::vector<std::string> env = launch.env;
    if (!launch.handover)
        return env;
    std::vector<std::string> entries{"LISTEN_FDS=1", "LISTEN_FDNAMES=" + launch.handover->name,
                                     kListenPidEntry + std::string(kListenPidWidth, '0')};
    // Inherited entries of these names are removed, because getenv would find them before the new
    // ones.
    std::erase_if(env, [&](const std::string& e) {
        for (const auto& x : entries)
            if (nameOf(x) == nameOf(e))
                return true;
        return false;
    });
    env.insert(env.end(), entries.begin(), entries.end());
    return env;
}

// Points into the string that envp also uses, so digits written there in the child reach the new
// program.
static char* listenPidDigits(std::vector<std::string>& env) {
    for (auto& entry : env)
        if (entry.rfind(kListenPidEntry, 0) == 0)
            return entry.data() + std::strlen(kListenPidEntry);
    return nullptr;
}

static int openInput(const std::string& path) {
    return ::open(path.empty() ? "/dev/null" : path.c_str(), O_RDONLY | O_CLOEXEC);
}

static void closeAll(std::initializer_list<int> fds) {
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
}

platform::Result<std::unique_ptr<Process>> Process::start(const Launch& launch) {
    if (launch.argv.empty())
        return platform::Error::posix(EINVAL, "no program to start");
    std::vector<std::string> args = launch.argv;
    std::vector<std::string> env = handoverEnvironment(launch);
    auto argv = pointers(args);
    auto envp = pointers(env);
    char* listenPid = launch.handover ? listenPidDigits(env) : nullptr;
    // Both ends close on exec: a successful exec shows as end of file, a failure as an errno
    // value.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) < 0)
        return platform::Error::posix(errno, "pipe");
    ChildFds fds{openInput(launch.stdinPath), openOutput(launch.stdoutPath), -1, report[1],
                 launch.handover ? launch.handover->fd : -1};
    // With no path of its own, stderr shares stdout's open file, including its offset.
    fds.err = launch.stderrPath.empty() ? ::dup(fds.out) : openOutput(launch.stderrPath);
    const ChildIdentity identity{launch.uid.has_value(), launch.uid.value_or(0)};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeChild(fds, identity, parent, argv.data(), envp.data(), listenPid);
    // The parent must drop its write end, or the read below would never see end of file.
    closeAll({fds.in, fds.out, fds.err, report[1]});
    if (pid < 0) {
        ::close(report[0]);
        return platform::Error::posix(errno, "fork");
    }
    int error = 0;
    // Blocks until the child has either run exec or reported an error, so a returned Process is
    // already running its program.
    const bool failed = ::read(report[0], &error, sizeof error) == sizeof error;
    ::close(report[0]);
    // The failed child is reaped here, since no Process object will do it.
    if (failed) {
        ::waitpid(pid, nullptr, 0);
        return platform::Error::posix(error, "cannot run " + launch.argv[0]);
    }
    return std::unique_ptr<Process>(new Process(pid));
}

Process::~Process() {
    if (status_)
        return;
    ::kill(pid_, SIGKILL);
    reap(0);
}

// Takes 0 to block or WNOHANG to poll, and returns true once a status is stored.
bool Process::reap(int options) {
    if (status_)
        return true;
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(pid_, &status, options);
    while (r < 0 && errno == EINTR);
    if (r < 0) {
        status_ = -1; // reaped elsewhere: nothing left to wait for
        return true;
    }
    if (r != pid_)
        return false;
    // Exit code 3 is kept as 3; death by SIGKILL becomes 128 + 9 = 137, as shells report it.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool Process::running() {
    return !reap(WNOHANG);
}

// Empty when the time runs out first; the process then keeps running.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    waitUntil([this] { return reap(WNOHANG); }, timeout);
    return status_;
}

int Process::stop(std::chrono::milliseconds grace) {
    kill(SIGTERM);
    if (auto status = wait(grace))
        return *status;
    kill(SIGKILL);
    // SIGKILL cannot be caught, so this waits without a limit, and a status is set for the line
    // below.
    reap(0);
    return *status_;
}

void Process::kill(int signo) {
    // After reaping, the system may give the pid to another process, which must not get the
    // signal.
    if (!status_)
        ::kill(pid_, signo);
}

} // namespace testsupport
