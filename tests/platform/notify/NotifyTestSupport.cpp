#include "tests/platform/notify/NotifyTestSupport.h"

#include "platform/foundation/DevicePath.h"
#include "platform/notify/NotifyProtocol.h"
#include "platform/notify/UnixSocket.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace notifytest {

using namespace std::chrono_literals;
using platform::Dictionary;

void Deliveries::record(const Dictionary& info) {
    {
        std::lock_guard lock(mutex_);
        infos_.push_back(info);
    }
    cv_.notify_all();
}

bool Deliveries::waitFor(size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return infos_.size() >= n; });
}

size_t Deliveries::count() {
    std::lock_guard lock(mutex_);
    return infos_.size();
}

std::vector<Dictionary> Deliveries::infos() {
    std::lock_guard lock(mutex_);
    return infos_;
}

LongRoot::LongRoot() {
    path_ = dir_.path() + "/" + std::string(70, 'r') + "/" + std::string(70, 'o');
    std::filesystem::create_directories(path_ + "/private/var/run");
    platform::setDeviceRoot(path_);
}

static std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// This environment with VELBIN_ROOT and `extra` put first, so they win.
static std::vector<std::string> childEnvironment(const std::string& root,
                                                 const std::vector<std::string>& extra) {
    std::vector<std::string> env = extra;
    env.push_back("VELBIN_ROOT=" + root);
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& x) {
            return x.compare(0, key.size() + 1, key + "=") == 0;
        });
        if (!replaced)
            env.push_back(kv);
    }
    return env;
}

static pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env,
                   posix_spawn_file_actions_t* actions) {
    auto args = pointers(argv);
    auto envp = pointers(env);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, args[0], actions, nullptr, args.data(), envp.data());
    return rc == 0 ? pid : -1;
}

void HubProcess::start() {
    ASSERT_EQ(pid_, -1);
    pid_ = spawn({CRIERD_PATH}, childEnvironment(root_, {}), nullptr);
    ASSERT_GT(pid_, 0);
    std::string socket = root_ + platform::notify::protocol::kHubSocketDevicePath;
    if (!testsupport::waitUntil([&] { return platform::notify::UnixSocket::connect(socket).ok(); }))
        FAIL() << "crierd did not start";
}

void HubProcess::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

CtlResult runNotifyctl(const std::string& root, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) < 0)
        return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> argv{NOTIFYCTL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = spawn(argv, childEnvironment(root, env), &actions);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    CtlResult result;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        result.out.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

platform::Data rawFrame(const platform::Data& body) {
    size_t n = body.size();
    platform::Data out(4 + n);
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = uint8_t(n >> (24 - 8 * i));
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

RawHubClient::RawHubClient() {
    auto fd = platform::notify::UnixSocket::connect(platform::notify::protocol::hubSocketPath());
    if (fd.ok())
        fd_ = *fd;
}

bool RawHubClient::sendBytes(const platform::Data& bytes) {
    return ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

bool RawHubClient::send(const Dictionary& message) {
    auto frame = platform::notify::encodeFrame(message);
    return frame.ok() && sendBytes(*frame);
}

std::optional<Dictionary> RawHubClient::receive(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto m = reader_.next();
        if (!m.ok())
            return std::nullopt;
        if (*m)
            return std::move(**m);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{fd_.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return std::nullopt;
        uint8_t buf[4096];
        ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
        if (n <= 0)
            return std::nullopt;
        reader_.append({buf, size_t(n)});
    }
}

bool RawHubClient::closedByHub(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        uint8_t buf[4096];
        ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
    }
    return false;
}

std::vector<std::string> RawHubClient::names() {
    namespace protocol = platform::notify::protocol;
    uint64_t seq = nextSeq_++;
    std::vector<std::string> out;
    if (!send({{protocol::kOpKey, "names"}, {protocol::kSeqKey, seq}}))
        return out;
    auto reply = receive();
    if (!reply)
        return out;
    auto names = reply->find(protocol::kNamesKey);
    if (names == reply->end() || !names->second.isArray())
        return out;
    for (const auto& n : names->second.asArray())
        out.push_back(n.asString());
    return out;
}

bool waitUntilHubLists(const std::string& name, std::chrono::milliseconds limit) {
    return testsupport::waitUntil(
        [&] {
            RawHubClient raw;
            auto names = raw.names();
            return std::find(names.begin(), names.end(), name) != names.end();
        },
        limit);
}

} // namespace notifytest
