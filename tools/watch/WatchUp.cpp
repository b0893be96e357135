#include "tools/watch/WatchUp.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/svcmgr/daemon/ProcessLauncher.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace watch {

using Clock = std::chrono::steady_clock;

constexpr const char* kLogDevicePath = "/private/var/logs";
// Emptied by each boot, as the processes it names are.
constexpr const char* kPidFileDevicePath = "/private/var/run/watch-up.pid";
constexpr auto kStartPatience = std::chrono::seconds(20);
constexpr auto kBootPatience = std::chrono::seconds(120);
// svcmgr gives its daemons 5 s between SIGTERM and SIGKILL.
constexpr auto kStopPatience = std::chrono::seconds(20);
constexpr auto kPollStep = std::chrono::milliseconds(10);

struct Running {
    std::string name;
    pid_t pid;
};

static int pidfdOf(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

// Until the process ends (true) or the time runs out; it need not be a child.
static bool awaitEnd(pid_t pid, std::chrono::milliseconds patience) {
    const int fd = pidfdOf(pid);
    if (fd < 0)
        return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    int n;
    do
        n = ::poll(&p, 1, int(patience.count()));
    while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0;
}

static bool childRunning(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

// SIGTERM, then SIGKILL once the patience is out; the child is reaped.
static void stopChild(const Running& part) {
    ::kill(part.pid, SIGTERM);
    if (!awaitEnd(part.pid, kStopPatience))
        ::kill(part.pid, SIGKILL);
    ::waitpid(part.pid, nullptr, 0);
}

static void stopAll(std::vector<Running>& parts) {
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        stopChild(*it);
    parts.clear();
}

static std::vector<std::string> environmentFor(const std::string& root) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::string(*e).rfind("VELBIN_ROOT=", 0) != 0)
            env.emplace_back(*e);
    env.push_back("VELBIN_ROOT=" + root);
    return env;
}

static size_t sizeOf(const std::string& path) {
    auto text = platform::readFile(path);
    return text ? text->size() : 0;
}

// Polls `done` while the child runs; false when it ended first or the time ran out.
template <typename Done>
static bool awaitWhileRunning(pid_t pid, std::chrono::milliseconds patience, Done done) {
    const auto deadline = Clock::now() + patience;
    while (!done()) {
        if (!childRunning(pid) || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

static std::string startPart(const StartOrder& order, const StartOrder::Step& step,
                             const std::string& root, std::vector<Running>& parts) {
    const std::string log = root + kLogDevicePath + "/" + step.name + ".out";
    const size_t offset = sizeOf(log);
    platform::svcmgr::LaunchRequest request;
    request.program = step.argv[0];
    request.arguments.assign(step.argv.begin() + 1, step.argv.end());
    request.environment = environmentFor(root);
    request.logPath = log;
    auto pid = platform::svcmgr::launchProcess(request);
    if (!pid)
        return step.name + ": " + pid.error().localizedDescription();
    parts.push_back({step.name, *pid});
    if (!awaitWhileRunning(*pid, kStartPatience,
                           [&] { return order.answers(step.part, log, offset); }))
        return step.name + " did not come up; see " + log;
    return {};
}

static std::string startAll(const StartOrder& order, const std::string& root,
                            std::vector<Running>& parts) {
    for (const auto& step : order.steps()) {
        std::string failure = startPart(order, step, root, parts);
        if (!failure.empty())
            return failure;
    }
    if (!awaitWhileRunning(parts.back().pid, kBootPatience, [&] { return order.bootTasksDone(); }))
        return "svcmgr did not finish the boot tasks; see " + root + kLogDevicePath + "/svcmgr.out";
    auto written =
        platform::writeFileAtomically(root + kPidFileDevicePath, std::to_string(::getpid()) + "\n");
    if (!written.ok())
        return written.error().localizedDescription();
    return {};
}

static void report(int fd, const std::string& text) {
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

// The process that keeps the watch's parts: they stop, in the reverse order, when it is asked
// to end.
[[noreturn]] static void keep(const StartOrder& order, const std::string& root, int reportFd) {
    ::setsid();
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &stopping, nullptr);
    std::vector<Running> parts;
    std::string failure = startAll(order, root, parts);
    if (!failure.empty()) {
        stopAll(parts);
        report(reportFd, failure);
        ::_exit(1);
    }
    std::string ready = "ok";
    for (const auto& part : parts)
        ready += " " + part.name + " (" + std::to_string(part.pid) + ")";
    report(reportFd, ready);
    const int devnull = ::open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::dup2(devnull, fd);
    int signo = 0;
    ::sigwait(&stopping, &signo);
    stopAll(parts);
    std::remove((root + kPidFileDevicePath).c_str());
    ::_exit(0);
}

int up(const std::string& root, const StartOrder::Programs& programs) {
    platform::setDeviceRoot(root);
    const StartOrder order(programs, root);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) < 0) {
        std::perror("watch: pipe");
        return 1;
    }
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        std::perror("watch: fork");
        return 1;
    }
    if (keeper == 0) {
        ::close(pipeFds[0]);
        keep(order, root, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            said.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    if (said.rfind("ok", 0) != 0) {
        ::waitpid(keeper, nullptr, 0);
        std::fprintf(stderr, "watch: up failed: %s\n", said.empty() ? "no answer" : said.c_str());
        return 1;
    }
    std::printf("watch up:%s; boot tasks done\n", said.substr(2).c_str());
    return 0;
}

int down(const std::string& root) {
    auto text = platform::readFile(root + kPidFileDevicePath);
    if (!text) {
        std::fprintf(stderr, "watch: down: nothing is up under %s\n", root.c_str());
        return 1;
    }
    const pid_t keeper = pid_t(std::atol(text->c_str()));
    if (keeper <= 0 || ::kill(keeper, SIGTERM) < 0) {
        std::fprintf(stderr, "watch: down: no watch keeper with pid %s\n", text->c_str());
        return 1;
    }
    if (!awaitEnd(keeper, 3 * kStopPatience)) {
        std::fprintf(stderr, "watch: down: %d did not end\n", int(keeper));
        return 1;
    }
    std::printf("watch down\n");
    return 0;
}

} // namespace watch
