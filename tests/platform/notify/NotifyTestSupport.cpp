#include "tests/platform/notify/NotifyTestSupport.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/notify/Notify.h"
#include "platform/notify/NotifyProtocol.h"
#include "platform/notify/UnixSocket.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>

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

HandlerFixture::HandlerFixture(const char* queueName)
    : queue_(platform::dispatch::Queue::serial(queueName)) {}

void HandlerFixture::TearDown() {
    for (int t : tokens_)
        notify_cancel(t);
    drain();
}

void HandlerFixture::drain() {
    queue_->sync([] {});
}

int HandlerFixture::registerDispatch(const std::string& name, Deliveries& into,
                                     std::shared_ptr<platform::dispatch::Queue> on) {
    auto q = on ? on : queue_;
    int token = -1;
    EXPECT_EQ(notify_register_dispatch(name.c_str(), &token, q,
                                       [&into, q](int) {
                                           EXPECT_TRUE(q->isCurrent());
                                           into.record();
                                       }),
              NOTIFY_STATUS_OK);
    tokens_.push_back(token);
    return token;
}

int HandlerFixture::registerPayload(const std::string& name, Deliveries& into) {
    int token = -1;
    EXPECT_EQ(platform::notify::registerWithUserInfo(
                  name, queue_,
                  [&into](const std::string&, const Dictionary& info) { into.record(info); },
                  &token),
              NOTIFY_STATUS_OK);
    tokens_.push_back(token);
    return token;
}

LongRoot::LongRoot() : path_(dir_.longPath("root")) {
    std::filesystem::create_directories(path_ + "/private/var/run");
    platform::setDeviceRoot(path_);
}

CtlResult runNotifyctl(const std::string& root, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
    testsupport::TempDir dir("notifyctl");
    std::vector<std::string> argv{NOTIFYCTL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> overrides = env;
    overrides.push_back("VELBIN_ROOT=" + root);
    CtlResult result;
    // Its complaints go where the test's own do.
    auto process = testsupport::Process::start(
        {argv, testsupport::environmentWith(overrides), dir.file("out"), "/dev/stderr"});
    if (!process)
        return result;
    result.exitCode = (*process)->wait(kPatience).value_or(-1);
    auto out = platform::readFile(dir.file("out"));
    result.out = out ? *out : "";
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
