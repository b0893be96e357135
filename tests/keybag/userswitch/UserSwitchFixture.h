#pragma once

#include "keybag/clients/RDClientPeer.h"
#include "keybag/userswitch/RDServer.h"
#include "platform/dispatch/ManualClock.h"
#include "tests/keybag/sessions/SessionTableFixture.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lockvaultd::testing {

// A connected process as the server sees it: it records the calls it gets and answers the
// server's questions at once unless told to keep them.
class FakeSwitchPeer : public RDClientPeer {
public:
    explicit FakeSwitchPeer(pid_t pid) : pid_(pid) {}

    pid_t pid() const override { return pid_; }
    std::string executablePath() const override { return "/usr/bin/fake" + std::to_string(pid_); }
    platform::Value entitlementValue(const std::string& name) const override;

    void willSwitchToUser(const platform::Dictionary& record, std::function<void()> reply) override;
    void readyToSwitchToUser(const platform::Dictionary& record,
                             std::function<void()> reply) override;
    void userSwitchTaskListDidUpdate() override { record("userSwitchTaskListDidUpdate"); }
    void bubbleDidPop() override { record("bubbleDidPop"); }
    void bubbleShouldPop() override { record("bubbleShouldPop"); }

    std::vector<std::string> calls() const;
    size_t count(const std::string& call) const;
    // Answers a kept question; false when none is kept.
    bool answerWillSwitch();
    bool answerReady();

    platform::Dictionary entitlements;
    bool keepWillSwitch = false;
    bool keepReady = false;

private:
    void record(const std::string& call);

    pid_t pid_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::function<void()> willSwitchReply_;
    std::function<void()> readyReply_;
};

// A server of its own on a serial queue, with a manual clock, a session table holding the
// foreground user 501 and the target 503, and USRSwitchNow and the preference writer
// replaced by recorders.
class UserSwitchFixture : public SessionTableFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new server and session table, for each case of a table.
    void startFresh();
    // Every block queued so far, and what they queued, has run.
    void drain();
    // What the server answers on its queue, read from the test.
    template <class F> auto onServerQueue(F read) {
        decltype(read()) value{};
        queue_->sync([&] { value = read(); });
        return value;
    }
    void advance(std::chrono::seconds by);

    struct Connected {
        std::shared_ptr<FakeSwitchPeer> peer;
        std::shared_ptr<RDClient> client;
    };
    Connected connect(pid_t pid, platform::Dictionary entitlements = {});
    Connected connectBubbleDaemon(pid_t pid);
    void disconnect(const Connected& c);
    // Reply codes: -1 until a reply came.
    int registerPlain(const Connected& c);
    int addBlockingTask(const Connected& c, const std::string& uuid);
    int removeBlockingTask(const Connected& c, const std::string& uuid);
    // The server's own switch, as the session lifecycle starts it.
    void startSwitchTo(const LVSessionRecord& record);

    static platform::Dictionary task(const std::string& uuid);
    static platform::Dictionary allEntitlements();

    size_t switches() const { return switchedTo_.size(); }

    std::unique_ptr<platform::ManualClock> clock_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::shared_ptr<RDServer> server_;
    LVSessionRecord foreground_;
    LVSessionRecord target_;
    std::vector<int32_t> switchedTo_;
    std::vector<std::optional<platform::Data>> switchOpaque_;
    std::vector<std::pair<std::string, platform::Dictionary>> preferencesWritten_;
};

} // namespace lockvaultd::testing
