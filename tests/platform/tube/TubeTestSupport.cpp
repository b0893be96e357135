#include "tests/platform/tube/TubeTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tubetest {

LongRoot::LongRoot() : dir_("tube") {
    path_ = dir_.path() + "/root";
    while (path_.size() < 200)
        path_ += "/a-rather-long-directory-name";
    std::filesystem::create_directories(path_);
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    return testsupport::waitUntil(pred, timeout);
}

static std::string keyOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// Built before fork: the child may only do async-signal-safe things.
static std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool overridden = false;
        for (const auto& x : extra)
            overridden = overridden || keyOf(x) == keyOf(entry);
        if (!overridden)
            out.push_back(entry);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

static void writePid(char* digits, size_t width, pid_t pid) {
    for (size_t i = width; i-- > 0;) {
        digits[i] = char('0' + pid % 10);
        pid /= 10;
    }
}

std::unique_ptr<ChildProcess> ChildProcess::spawn(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const std::vector<std::string>& env,
                                                  std::optional<Handover> handover) {
    std::vector<std::string> extra = env;
    constexpr size_t kPidWidth = 10;
    if (handover) {
        extra.push_back("LISTEN_FDS=1");
        extra.push_back("LISTEN_FDNAMES=" + handover->name);
        extra.push_back("LISTEN_PID=" + std::string(kPidWidth, '0'));
    }
    std::vector<std::string> envStrings = childEnvironment(extra);
    std::vector<char*> envp;
    char* pidDigits = nullptr;
    for (auto& s : envStrings) {
        envp.push_back(s.data());
        if (s.rfind("LISTEN_PID=", 0) == 0)
            pidDigits = s.data() + std::strlen("LISTEN_PID=");
    }
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) < 0)
        return nullptr;
    int handoverFd = handover ? handover->fd : -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        if (handoverFd >= 0) {
            if (handoverFd == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(handoverFd, 3);
            if (pidDigits)
                writePid(pidDigits, kPidWidth, ::getpid());
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pipeFds[0]));
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        waitExit(10s);
    }
    ::close(out_);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buf[512];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0)
            return std::nullopt;
        pending_.append(buf, size_t(n));
    }
}

void ChildProcess::kill(int signal) {
    if (!reaped_)
        ::kill(pid_, signal);
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    if (reaped_)
        return std::nullopt;
    std::optional<int> result;
    waitUntil(
        [&] {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r != pid_)
                return false;
            reaped_ = true;
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeout);
    return result;
}

LogCapture::LogCapture() : shared_(std::make_shared<Shared>()) {
    auto shared = shared_;
    platform::log::setTestSink([shared](const platform::log::LogLine& line) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->lines.push_back(line);
    });
}

LogCapture::~LogCapture() {
    platform::log::setTestSink(nullptr);
}

std::vector<platform::log::LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->lines;
}

size_t LogCapture::count(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : lines())
        n += line.message.find(text) != std::string::npos;
    return n;
}

bool LogCapture::contains(const std::string& text) const {
    return count(text) > 0;
}

std::string echoServerPath() {
    return TUBE_ECHO_SERVER;
}
std::string clientPath() {
    return TUBE_CLIENT;
}
std::string signedClientPath() {
    return TUBE_CLIENT_SIGNED;
}
std::string platformPublicKeyPath() {
    return TUBE_PLATFORM_PUBKEY;
}

} // namespace tubetest
