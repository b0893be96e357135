#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Value.h"
#include "platform/notify/FrameReader.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <gtest/gtest.h>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace notifytest {

inline constexpr std::chrono::milliseconds kPatience{10000};

// What handlers saw, from any thread. Waits are on real time with a generous bound, so a lost
// delivery fails the test instead of hanging it; they return as soon as the count is reached.
class Deliveries {
public:
    void record(const platform::Dictionary& info = {});
    bool waitFor(size_t n, std::chrono::milliseconds limit = kPatience);
    size_t count();
    std::vector<platform::Dictionary> infos();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<platform::Dictionary> infos_;
};

// Handlers registered on the test's serial queue and what each saw. Handlers may still be
// queued when a test body ends: TearDown cancels every token and drains the queue, so they
// find what they record into.
class HandlerFixture : public ::testing::Test {
protected:
    explicit HandlerFixture(const char* queueName);
    void TearDown() override;

    Deliveries& deliveries() { return deliveries_.emplace_back(); }
    // A handler on `on` (the test's queue when null) that records each delivery.
    int registerDispatch(const std::string& name, Deliveries& into,
                         std::shared_ptr<platform::dispatch::Queue> on = nullptr);
    // A handler of posts with their dictionaries, on the test's queue.
    int registerPayload(const std::string& name, Deliveries& into);
    // Runs on the queue after everything queued on it so far.
    void drain();

    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::vector<int> tokens_; // cancelled in TearDown
    std::list<Deliveries> deliveries_;
};

// A fresh device root whose socket paths are far longer than a sockaddr_un holds; this
// process uses it as its root.
class LongRoot {
public:
    LongRoot();
    const std::string& path() const { return path_; }

private:
    testsupport::TempDir dir_{"notify"};
    std::string path_;
};

struct CtlResult {
    int exitCode = -1;
    std::string out;
};

// notifyctl with `args` under `root`, with `env` ("K=V") added to its environment.
CtlResult runNotifyctl(const std::string& root, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {});

// A frame around any body, well-formed or not.
platform::Data rawFrame(const platform::Data& body);

// Speaks frames to the hub directly, for what the library never sends.
class RawHubClient {
public:
    RawHubClient(); // connects to the hub of this process's root
    bool connected() const { return fd_.valid(); }
    bool sendBytes(const platform::Data& bytes);
    bool send(const platform::Dictionary& message);
    // The next message, or nullopt on close or after `limit`.
    std::optional<platform::Dictionary> receive(std::chrono::milliseconds limit = kPatience);
    // True when the hub closes the connection within `limit`.
    bool closedByHub(std::chrono::milliseconds limit = kPatience);
    std::vector<std::string> names();

private:
    platform::FileDescriptor fd_;
    platform::notify::FrameReader reader_;
    uint64_t nextSeq_ = 1;
};

// Until the hub lists `name` among its registrations (true) or `limit` passes.
bool waitUntilHubLists(const std::string& name, std::chrono::milliseconds limit = kPatience);

} // namespace notifytest
