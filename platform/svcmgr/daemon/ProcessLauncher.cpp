/*
 * Starts a daemon with fork and exec and tells the caller whether the exec worked. launchProcess()
 * opens the log, /dev/null and two pipes, and buildPlan() lays out the strings and pointers before
 * the fork. The gate pipe holds the child until beforeExec has run in the parent; the error pipe
 * carries the child's errno back, or closes by itself at a successful exec. runChild() resets
 * signals, arranges the descriptors and execs from what the plan already holds.
 */
#include "platform/svcmgr/daemon/ProcessLauncher.h"

#include "platform/foundation/FileDescriptor.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::svcmgr {

static constexpr const char* kListenPrefix = "LISTEN_";
static constexpr int kFirstListenFd = 3;
static constexpr size_t kPidDigits = 20;

static std::string nameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The map holds one entry per name and later writes win: base A=1 and B=2, with B dropped and A=3
// on top, gives just A=3. The result comes out sorted by name.
std::vector<std::string> composeEnvironment(const std::vector<std::string>& base,
                                            const std::vector<std::string>& dropped,
                                            const std::vector<std::string>& overrides) {
    std::map<std::string, std::string> byName;
    for (const auto& entry : base)
        if (entry.rfind(kListenPrefix, 0) != 0)
            byName[nameOf(entry)] = entry;
    for (const auto& name : dropped)
        byName.erase(name);
    for (const auto& entry : overrides)
        byName[nameOf(entry)] = entry;
    std::vector<std::string> out;
    for (auto& [name, entry] : byName)
        out.push_back(std::move(entry));
    return out;
}

// Everything the child needs, made before the fork: between fork and exec only
// async-signal-safe calls are allowed.
struct ChildPlan {
    std::vector<std::string> argvStrings;
    std::vector<std::string> envStrings;
    std::vector<char*> argv;
    std::vector<char*> envp;
    char* pidDigits = nullptr; // inside the LISTEN_PID entry
    std::vector<int> listenFds;
    int logFd = -1;
    int nullFd = -1;
    int errorPipe = -1;
    int gate = -1; // read end: the child waits here until svcmgr lets it go on
    int gateWrite = -1;
    int maxFd = 1024;
    pid_t parent = 0;
};

static void buildPlan(const LaunchRequest& r, ChildPlan& plan) {
    plan.argvStrings.push_back(r.program);
    plan.argvStrings.insert(plan.argvStrings.end(), r.arguments.begin(), r.arguments.end());
    plan.envStrings = r.environment;
    if (!r.listenFds.empty()) {
        std::string names;
        for (const auto& n : r.listenNames)
            names += (names.empty() ? "" : ":") + n;
        plan.envStrings.push_back("LISTEN_FDS=" + std::to_string(r.listenFds.size()));
        plan.envStrings.push_back("LISTEN_FDNAMES=" + names);
        // Zero bytes reserve room for the pid, which is known only after the fork; the child
        // writes over them in place. This entry must stay last, because pidDigits is found through
        // back().
        plan.envStrings.push_back("LISTEN_PID=" + std::string(kPidDigits, '\0'));
    }
    // Pointers are taken only once both string vectors are complete; a later push_back could move
    // the strings and leave argv and envp dangling.
    for (auto& s : plan.argvStrings)
        plan.argv.push_back(s.data());
    plan.argv.push_back(nullptr);
    for (auto& s : plan.envStrings)
        plan.envp.push_back(s.data());
    plan.envp.push_back(nullptr);
    if (!r.listenFds.empty())
        plan.pidDigits = plan.envStrings.back().data() + std::strlen("LISTEN_PID=");
    plan.listenFds = r.listenFds;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        plan.maxFd = int(std::min<rlim_t>(limit.rlim_cur, 65536));
    plan.parent = ::getpid();
}

// Stands in for std::to_string, which may allocate and so cannot be used between fork and exec.
// Digits are gathered lowest first and copied in reverse: 407 is collected as 7, 0, 4.
static void writeDecimal(char* out, long value) {
    char digits[kPidDigits];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < int(kPidDigits));
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

[[noreturn]] static void failChild(int errorPipe) {
    int err = errno;
    [[maybe_unused]] ssize_t n = ::write(errorPipe, &err, sizeof err);
    ::_exit(127);
}

static void closeFrom(int first, int maxFd) {
    if (::syscall(SYS_close_range, unsigned(first), ~0u, 0u) == 0)
        return;
    for (int fd = first; fd < maxFd; ++fd)
        ::close(fd);
}

[[noreturn]] static void runChild(ChildPlan& plan) {
    ::close(plan.gateWrite);
    char go;
    // Nobody writes to the gate: the read returns 0 at end of file, once the parent closes its
    // end. The child has just closed its own copy of the write end, without which that end of file
    // would never come.
    while (::read(plan.gate, &go, 1) < 0 && errno == EINTR) {
    }
    // Blocked and ignored signals survive an exec, so both are reset here; otherwise the daemon
    // would start with svcmgr's settings.
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int signo = 1; signo < NSIG; ++signo)
        ::sigaction(signo, &dfl, nullptr);
    ::setsid();
    // The daemons go with svcmgr, as they would with the platform's service manager.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after the prctl call; a changed parent pid
    // shows that it died before.
    if (::getppid() != plan.parent)
        ::_exit(127);

    if (::dup2(plan.nullFd, 0) < 0 || ::dup2(plan.logFd, 1) < 0 || ::dup2(plan.logFd, 2) < 0)
        failChild(plan.errorPipe);
    // Move the error pipe and the sockets above 3, 4, … first, so that none is overwritten.
    const int n = int(plan.listenFds.size());
    // With two sockets this is 5: the copies land at 5 or above, then dup2 fills 3 and 4. Source
    // and target always differ, so dup2 really duplicates and the new descriptors lack
    // close-on-exec.
    const int firstFree = kFirstListenFd + n;
    int errorPipe = ::fcntl(plan.errorPipe, F_DUPFD_CLOEXEC, firstFree);
    if (errorPipe < 0)
        failChild(plan.errorPipe);
    plan.errorPipe = errorPipe;
    int lifted[64];
    for (int i = 0; i < n; ++i) {
        lifted[i] = ::fcntl(plan.listenFds[i], F_DUPFD_CLOEXEC, firstFree);
        if (lifted[i] < 0)
            failChild(plan.errorPipe);
    }
    for (int i = 0; i < n; ++i)
        if (::dup2(lifted[i], kFirstListenFd + i) < 0)
            failChild(plan.errorPipe);
    // What stays open past exec: 0-2 and the sockets; the rest is closed or close-on-exec.
    for (int fd = firstFree; fd < errorPipe; ++fd)
        ::close(fd);
    closeFrom(errorPipe + 1, plan.maxFd);

    if (plan.pidDigits)
        writeDecimal(plan.pidDigits, long(::getpid()));
    ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    failChild(plan.errorPipe);
}

static Result<FileDescriptor> openLog(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid())
        return Error::posix(errno, path);
    return fd;
}

Result<pid_t> launchProcess(const LaunchRequest& request) {
    // 64 is the size of the lifted array in runChild(), and each socket needs exactly one name.
    if (request.listenFds.size() > 64 || request.listenFds.size() != request.listenNames.size())
        return Error::posix(EINVAL, "listening sockets");
    auto log = openLog(request.logPath);
    if (!log)
        return log.error();
    FileDescriptor devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    int pipeFds[2];
    int gateFds[2];
    if (!devnull.valid() || ::pipe2(pipeFds, O_CLOEXEC) < 0)
        return Error::posix(errno, "launch");
    FileDescriptor readEnd(pipeFds[0]);
    FileDescriptor writeEnd(pipeFds[1]);
    if (::pipe2(gateFds, O_CLOEXEC) < 0)
        return Error::posix(errno, "launch");
    FileDescriptor gateRead(gateFds[0]);
    FileDescriptor gateWrite(gateFds[1]);

    ChildPlan plan;
    buildPlan(request, plan);
    plan.logFd = log->get();
    plan.nullFd = devnull.get();
    plan.errorPipe = writeEnd.get();
    plan.gate = gateRead.get();
    plan.gateWrite = gateWrite.get();

    pid_t pid = ::fork();
    if (pid < 0)
        return Error::posix(errno, "fork");
    if (pid == 0)
        runChild(plan);

    if (request.beforeExec)
        request.beforeExec(pid);
    gateWrite = FileDescriptor(); // end of file lets the child go on
    // The parent's copy has to go before the read, or the read would not see end of file after a
    // successful exec.
    writeEnd = FileDescriptor();
    int childErrno = 0;
    ssize_t n;
    do {
        n = ::read(readEnd.get(), &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    // A whole int is the errno of a child that failed on its way to exec; no bytes means the pipe
    // closed without a report.
    if (n == sizeof childErrno) {
        // The child is gone by now; SIGCHLD reaps it like any other exit.
        return Error::posix(childErrno, request.program);
    }
    return pid;
}

} // namespace platform::svcmgr
