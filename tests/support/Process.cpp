#include "tests/support/Process.h"

#include "tests/support/WaitUntil.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

static std::string nameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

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
    out.insert(out.end(), overrides.begin(), overrides.end());
    return out;
}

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
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

struct ChildFds {
    int in = -1;
    int out = -1;
    int err = -1;
    int report = -1; // close-on-exec; carries errno when exec fails
};

// In the forked child of a threaded process: async-signal-safe calls only.
[[noreturn]] static void becomeChild(const ChildFds& fds, pid_t parent, char** argv, char** envp) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(fds.in, STDIN_FILENO);
    ::dup2(fds.out, STDOUT_FILENO);
    ::dup2(fds.err, STDERR_FILENO);
    // Descriptors the test holds (sockets, pipes) must not keep anything open in the child.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(argv[0], argv, envp);
    int error = errno;
    (void)!::write(fds.report, &error, sizeof error);
    ::_exit(127);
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
    std::vector<std::string> env = launch.env;
    auto argv = pointers(args);
    auto envp = pointers(env);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) < 0)
        return platform::Error::posix(errno, "pipe");
    ChildFds fds{::open("/dev/null", O_RDONLY | O_CLOEXEC), openOutput(launch.stdoutPath), -1,
                 report[1]};
    fds.err = launch.stderrPath.empty() ? ::dup(fds.out) : openOutput(launch.stderrPath);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeChild(fds, parent, argv.data(), envp.data());
    closeAll({fds.in, fds.out, fds.err, report[1]});
    if (pid < 0) {
        ::close(report[0]);
        return platform::Error::posix(errno, "fork");
    }
    int error = 0;
    const bool failed = ::read(report[0], &error, sizeof error) == sizeof error;
    ::close(report[0]);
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
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool Process::running() {
    return !reap(WNOHANG);
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    waitUntil([this] { return reap(WNOHANG); }, timeout);
    return status_;
}

int Process::stop(std::chrono::milliseconds grace) {
    kill(SIGTERM);
    if (auto status = wait(grace))
        return *status;
    kill(SIGKILL);
    reap(0);
    return *status_;
}

void Process::kill(int signo) {
    if (!status_)
        ::kill(pid_, signo);
}

} // namespace testsupport
