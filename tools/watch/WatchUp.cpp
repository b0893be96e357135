/*
 * Brings the watch's processes up, keeps them and takes them down. up forks a keeper and blocks on
 * a pipe until the keeper reports success or a failure sentence. The keeper is the parent of the
 * parts: it starts them one after another, writes the pid file, then sleeps until a signal asks it
 * to stop them in reverse. down signals the keeper, not the parts, and waits for its end. Later
 * commands find the keeper through the pid file under the root. The keeper's list must hold just
 * children not reaped yet, since stopping signals those pids.
 */
#include "tools/watch/WatchUp.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/svcmgr/daemon/ProcessLauncher.h"
#include "tools/watch/RootChecks.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <sstream>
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
    size_t logOffset; // its log's length before it started
};

static int pidfdOf(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

// Until the process ends (true) or the time runs out; it need not be a child.
static bool awaitEnd(pid_t pid, std::chrono::milliseconds patience) {
    const int fd = pidfdOf(pid);
    // ESRCH says that the process is gone already, which is what the caller waits for; another
    // failure proves nothing and counts as still running.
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

// The wait status once the child has ended (it is reaped then); none while it runs.
static std::optional<int> endOf(pid_t pid) {
    int status = 0;
    // WNOHANG makes waitpid return 0 at once for a child still running. After a match the pid is
    // free for reuse, so the caller must drop it from its list.
    if (::waitpid(pid, &status, WNOHANG) == pid)
        return status;
    return std::nullopt;
}

static std::string statusText(int status) {
    if (WIFSIGNALED(status)) {
        const char* name = ::sigabbrev_np(WTERMSIG(status));
        return std::string("signal SIG") + (name ? name : std::to_string(WTERMSIG(status)).c_str());
    }
    return "status " + std::to_string(WEXITSTATUS(status));
}

std::string upLogOf(const std::string& root, const std::string& name) {
    return root + kLogDevicePath + "/" + name + ".out";
}

// The last line the part wrote since `offset`: why it stopped, when it said.
static std::string lastLine(const std::string& log, size_t offset) {
    auto text = platform::readFile(log);
    if (!text || text->size() <= offset)
        return {};
    std::string tail = text->substr(offset);
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == ' '))
        tail.pop_back();
    const size_t start = tail.rfind('\n');
    return start == std::string::npos ? tail : tail.substr(start + 1);
}

static std::string endedDuringBoot(const std::string& root, const std::string& name, int status,
                                   size_t offset) {
    const std::string log = upLogOf(root, name);
    const std::string said = lastLine(log, offset);
    return name + " ended during the boot with " + statusText(status) +
           (said.empty() ? "" : " (\"" + said + "\")") + "; its log is " + log;
}

// SIGTERM, then SIGKILL once the patience is out; the child is reaped.
static void stopChild(const Running& part) {
    ::kill(part.pid, SIGTERM);
    if (!awaitEnd(part.pid, kStopPatience))
        ::kill(part.pid, SIGKILL);
    ::waitpid(part.pid, nullptr, 0);
}

static void stopAll(std::vector<Running>& parts) {
    // Later parts were started once the earlier ones answered, so they go first and don't lose
    // what they may rely on. The waits add up: each part may take 20 s before SIGKILL.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        stopChild(*it);
    parts.clear();
}

static std::vector<std::string> environmentFor(const std::string& root) {
    std::vector<std::string> env;
    // An inherited VELBIN_ROOT is left out, so the result holds a single entry for it and a lookup
    // can't find an older root. The "=" in the prefix keeps variables whose names merely begin
    // alike.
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

// Polls `done` while every part runs: empty once done, else what went wrong (a part that
// ended names itself and its log; `late` when the time ran out).
template <typename Done>
static std::string awaitWhileRunning(const std::string& root, std::vector<Running>& parts,
                                     std::chrono::milliseconds patience, Done done,
                                     const std::string& late) {
    const auto deadline = Clock::now() + patience;
    // done is asked before the clock, so an answer at the last moment still counts. Each round
    // looks at every part, not just the newest: one that answered earlier and then died ends the
    // wait within a poll step, not at the deadline.
    while (!done()) {
        for (auto it = parts.begin(); it != parts.end(); ++it)
            if (auto status = endOf(it->pid)) {
                // Copied before erase destroys the element. It has to leave the list because endOf
                // reaped it: stopAll would otherwise signal a pid that may belong to another
                // process by now.
                const Running ended = *it;
                parts.erase(it); // reaped already
                return endedDuringBoot(root, ended.name, *status, ended.logOffset);
            }
        if (Clock::now() >= deadline)
            return late;
        std::this_thread::sleep_for(kPollStep);
    }
    return {};
}

static std::string startPart(const StartOrder& order, const StartOrder::Step& step,
                             const std::string& root, std::vector<Running>& parts) {
    const std::string log = upLogOf(root, step.name);
    // Measured before the launch, so that the answer and the last line are looked for in this
    // run's output alone.
    const size_t offset = sizeOf(log);
    platform::svcmgr::LaunchRequest request;
    request.program = step.argv[0];
    request.arguments.assign(step.argv.begin() + 1, step.argv.end());
    request.environment = environmentFor(root);
    request.logPath = log;
    auto pid = platform::svcmgr::launchProcess(request);
    if (!pid)
        return step.name + ": " + pid.error().localizedDescription();
    // Entered before the wait, so that a part that starts but never answers is still stopped by
    // stopAll.
    parts.push_back({step.name, *pid, offset});
    return awaitWhileRunning(
        root, parts, kStartPatience, [&] { return order.answers(step.part, log, offset); },
        step.name + " did not answer within " + std::to_string(kStartPatience.count()) +
            " s; its log is " + log);
}

static std::string startAll(const StartOrder& order, const std::string& root,
                            std::vector<Running>& parts) {
    for (const auto& step : order.steps()) {
        std::string failure = startPart(order, step, root, parts);
        if (!failure.empty())
            return failure;
    }
    std::string failure = awaitWhileRunning(
        root, parts, kBootPatience, [&] { return order.bootTasksDone(); },
        "svcmgr did not finish the boot tasks within " + std::to_string(kBootPatience.count()) +
            " s; its log is " + upLogOf(root, "svcmgr"));
    if (!failure.empty())
        return failure;
    // The keeper's pid first (what `down` signals), then each part's.
    std::string pids = std::to_string(::getpid()) + "\n";
    for (const auto& part : parts)
        pids += part.name + " " + std::to_string(part.pid) + "\n";
    // Written after the boot tasks and atomically, so a reader never finds half a file. With
    // keeper 812 it holds "812", then lines such as "svcmgr 815"; upParts, runningKeeper and down
    // rely on the keeper coming first.
    auto written = platform::writeFileAtomically(root + kPidFileDevicePath, pids);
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
    // Blocked before the first part starts. A signal during the boot stays pending and sigwait
    // takes it afterwards; with the default action the keeper would die and leave the parts with
    // nobody to stop them.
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
    // The keeper outlives the command, so it lets go of the inherited terminal or pipes; a caller
    // reading up's output to its end would otherwise wait as long as the keeper runs.
    const int devnull = ::open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::dup2(devnull, fd);
    // Nothing reaps a part during this wait, so one that ends keeps its pid as a zombie and
    // stopAll can't hit a stranger.
    int signo = 0;
    ::sigwait(&stopping, &signo);
    stopAll(parts);
    std::remove((root + kPidFileDevicePath).c_str());
    ::_exit(0);
}

// The keeper `up` left, when it still runs: the pid file names a live watch process.
static pid_t runningKeeper(const std::string& root) {
    auto text = platform::readFile(root + kPidFileDevicePath);
    const pid_t pid = text ? pid_t(std::atol(text->c_str())) : 0;
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return 0;
    auto program = [](const std::string& link) {
        std::error_code ec;
        std::string target = std::filesystem::read_symlink(link, ec).string();
        // Linux appends this to the link once the file was replaced or removed, so without the cut
        // a keeper started before a rebuild would no longer match the new tool.
        const std::string rebuilt = " (deleted)";
        if (target.size() > rebuilt.size() &&
            target.compare(target.size() - rebuilt.size(), rebuilt.size(), rebuilt) == 0)
            target.resize(target.size() - rebuilt.size());
        return target;
    };
    // A live pid is not enough, as the number may have passed to another program since; both links
    // have to name the same executable.
    return program("/proc/" + std::to_string(pid) + "/exe") == program("/proc/self/exe") ? pid : 0;
}

std::vector<UpPart> upParts(const std::string& root) {
    const pid_t keeper = runningKeeper(root);
    if (!keeper)
        return {};
    std::vector<UpPart> parts{{"keeper", keeper}};
    auto text = platform::readFile(root + kPidFileDevicePath);
    std::istringstream lines(text ? *text : "");
    std::string line;
    std::getline(lines, line); // the keeper's
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            parts.push_back({line.substr(0, space), pid_t(std::atol(line.c_str() + space + 1))});
    }
    return parts;
}

// Why `up` must not start the watch, in a sentence; empty when it may.
static std::string refusal(const std::string& root) {
    if (const pid_t keeper = runningKeeper(root))
        return "the watch under " + root + " is already up (kept by pid " + std::to_string(keeper) +
               "); `watch status " + root + "` shows it, `watch down " + root + "` stops it";
    if (bootTasksRanThisBoot(root) && whatRunsOn(root).empty())
        return "the watch under " + root + " was taken down and not booted since; `watch boot " +
               root + "` boots it, then `watch up " + root + "`";
    return {};
}

int up(const std::string& root, const StartOrder::Programs& programs) {
    if (const std::string refused = refusal(root); !refused.empty()) {
        std::fprintf(stderr, "watch: up: %s\n", refused.c_str());
        return 1;
    }
    platform::setDeviceRoot(root);
    const StartOrder order(programs, root);
    int pipeFds[2];
    // Close-on-exec keeps the pipe's write end out of the parts. If they held it, the read loop
    // below would see no end of file while they run.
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
    // An empty answer means that the keeper died before reporting. In either failure it is on its
    // way out, so the wait returns and reaps it; after "ok" it is left running.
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
    // Three parts at up to 20 s each before SIGKILL give 60 s; the keeper itself ends after the
    // last one.
    if (!awaitEnd(keeper, 3 * kStopPatience)) {
        std::fprintf(stderr, "watch: down: %d did not end\n", int(keeper));
        return 1;
    }
    std::printf("watch down\n");
    return 0;
}

} // namespace watch
