// The first-unlock exchange as the manager runs it, over a fake monitor platform, defaults
// in memory and the manual clock.
#include "connectivity/daemon/TQDFirstUnlockManager.h"

#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Queue.h"
#include "platform/workspace/RNKeys.h"
#include "tests/connectivity/daemon/TQDMemoryFirstUnlockPlatform.h"
#include "tests/connectivity/monitor/TQDMonitorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace connectivity;
using namespace std::chrono_literals;
using platform::Data;
using platform::Value;

constexpr const char* kBluetooth = "11111111-2222-3333-4444-555555555555";

// What the manager sent, as "request", "state:YES", "ack:NO".
class RecordingSender : public TQDFirstUnlockSender {
public:
    void sendFirstUnlockState(const TQDProtoFirstUnlockState& s) override {
        sent.push_back(std::string("state:") + (s.firstUnlocked() ? "YES" : "NO"));
    }
    void sendFirstUnlockRequest(const TQDProtoFirstUnlockRequest&) override { sent.push_back("request"); }
    void sendFirstUnlockAck(const TQDProtoFirstUnlockAck& a) override {
        sent.push_back(std::string("ack:") + (a.acknowledgedState() ? "YES" : "NO"));
    }
    std::vector<std::string> sent;
};

Data stateBytes(std::optional<bool> unlocked) {
    TQDProtoFirstUnlockState state;
    state.setVersion(1);
    if (unlocked)
        state.setFirstUnlocked(*unlocked);
    return state.data();
}

Data ackBytes(std::optional<bool> acknowledged) {
    TQDProtoFirstUnlockAck ack;
    ack.setVersion(1);
    if (acknowledged)
        ack.setAcknowledgedState(*acknowledged);
    return ack.data();
}

class TQDFirstUnlockManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = platform::Clock::installManual();
        auto active = monitortest::phone("6f1c2b1e-9a55-4e0b-8d3a-0c4a3c9e7b21", kBluetooth);
        env_->setPairing(active, {active});
        monitor_ = TQDSystemMonitor::create(env_);
        monitor_->addObserver(recorder_);
        ASSERT_TRUE(monitortest::runMainUntil([&] { return recorder_->count("setUp") == 1; }));
        settle();
        recorder_->clear();
    }
    void TearDown() override {
        manager_.reset();
        monitortest::runMainUntil([&] { return monitor_->operationQueue()->operationCount() == 0; });
        monitor_.reset();
    }
    void start() {
        manager_ = TQDFirstUnlockManager::create(*monitor_, sender_, platform_.platform());
    }
    void drain() {
        bool ran = false;
        platform::dispatch::mainQueue()->async([&] { ran = true; });
        ASSERT_TRUE(monitortest::runMainUntil([&] { return ran; }));
    }
    // The queued monitor events have reached the recorder.
    void settle() {
        monitortest::runMainUntil([&] { return monitor_->notifyOperationQueue()->operationCount() == 0; });
        drain();
    }
    const Value& stored(const char* key) { return platform_.defaults[key]; }

    std::unique_ptr<platform::ManualClock> clock_;
    std::shared_ptr<monitortest::FakeEnvironment> env_ = std::make_shared<monitortest::FakeEnvironment>();
    std::shared_ptr<monitortest::Recorder> recorder_ = std::make_shared<monitortest::Recorder>();
    std::shared_ptr<TQDSystemMonitor> monitor_;
    connectivitytest::MemoryFirstUnlockPlatform platform_;
    RecordingSender sender_;
    std::shared_ptr<TQDFirstUnlockManager> manager_;
};

TEST_F(TQDFirstUnlockManagerTest, AFirstLaunchAsksFiveSecondsAfterStartUpAndAStoredUnlockDoesNot) {
    start();
    clock_->advance(4900ms);
    drain();
    EXPECT_TRUE(sender_.sent.empty()) << testing::PrintToString(sender_.sent) << testing::PrintToString(recorder_->events());
    clock_->advance(100ms);
    ASSERT_TRUE(monitortest::runMainUntil([&] { return !sender_.sent.empty(); }));
    EXPECT_EQ(sender_.sent, (std::vector<std::string>{"request"}));

    manager_.reset();
    sender_.sent.clear();
    platform_.defaults[kTQDRemoteFirstUnlockStateKey] = true;
    start();
    clock_->advance(10s);
    drain();
    EXPECT_TRUE(sender_.sent.empty());
    EXPECT_TRUE(manager_->remoteDeviceFirstUnlocked());
    EXPECT_TRUE(monitor_->remoteFirstUnlocked());
    // Nothing was received in this launch, so a trigger still asks.
    manager_->requestFirstUnlockStateIfNeccessary();
    EXPECT_EQ(sender_.sent, (std::vector<std::string>{"request"}));
}

TEST_F(TQDFirstUnlockManagerTest, AStateThatArrivesBeforeTheDelayCancelsTheDelayedRequest) {
    start();
    manager_->handleFirstUnlockState(stateBytes(true));
    clock_->advance(6s);
    drain();
    EXPECT_EQ(sender_.sent, (std::vector<std::string>{"ack:YES"}));
}

TEST_F(TQDFirstUnlockManagerTest, StatesAreStoredHandedToTheMonitorAndAcknowledged) {
    start();
    manager_->handleFirstUnlockState(stateBytes(true));
    settle();
    EXPECT_EQ(stored(kTQDRemoteFirstUnlockStateKey), Value(true));
    EXPECT_TRUE(monitor_->remoteFirstUnlocked());
    EXPECT_EQ(recorder_->count("unlocked"), 1u);
    EXPECT_TRUE(manager_->receivedFirstUnlockState());

    // The same again: a second acknowledgement and nothing else.
    manager_->handleFirstUnlockState(stateBytes(true));
    settle();
    EXPECT_EQ(recorder_->count("unlocked"), 1u);

    // False after true: the flag, its event, false stored.
    manager_->handleFirstUnlockState(stateBytes(false));
    settle();
    EXPECT_FALSE(monitor_->remoteFirstUnlocked());
    EXPECT_EQ(recorder_->count("unlocked"), 2u);
    EXPECT_EQ(stored(kTQDRemoteFirstUnlockStateKey), Value(false));
    EXPECT_EQ(sender_.sent, (std::vector<std::string>{"ack:YES", "ack:YES", "ack:NO"}));
    EXPECT_NE(manager_->state().find("Stored State Value: YES\n"), std::string::npos) << manager_->state();
}

TEST_F(TQDFirstUnlockManagerTest, AnUnparsableStateCountsAsNotUnlockedAndStillStopsTheRequests) {
    platform_.defaults[kTQDRemoteFirstUnlockStateKey] = true;
    start();
    manager_->handleFirstUnlockState(Data{0xff, 0xff, 0xff});
    EXPECT_FALSE(manager_->remoteDeviceFirstUnlocked());
    EXPECT_EQ(stored(kTQDRemoteFirstUnlockStateKey), Value(false));
    manager_->requestFirstUnlockStateIfNeccessary();
    manager_->systemObserverPairedListChanged();
    EXPECT_EQ(sender_.sent, (std::vector<std::string>{"ack:NO"}));
}

TEST_F(TQDFirstUnlockManagerTest, AcknowledgementsAreStoredAndARequestClearsThemBeforeTheStateGoes) {
    start();
    manager_->handleFirstUnlockAck(ackBytes(std::nullopt));
    manager_->handleFirstUnlockAck(Data{0xff});
    EXPECT_EQ(platform_.defaults.count(kTQDRemoteAcknowledgedStateKey), 0u);
    manager_->handleFirstUnlockAck(ackBytes(false));
    EXPECT_EQ(stored(kTQDRemoteAcknowledgedStateKey), Value(false));
    manager_->handleFirstUnlockRequest(Data{0xff});
    EXPECT_EQ(platform_.defaults.count(kTQDRemoteAcknowledgedStateKey), 0u);
    EXPECT_EQ(sender_.sent, (std::vector<std::string>{"state:NO"}));
}

// The watch's own state is the keybag's unlocked-since-boot answer; only 1 is an unlock.
TEST_F(TQDFirstUnlockManagerTest, TheWatchsStateFollowsTheKeybagAndAnUnacknowledgedUnlockIsSentAgain) {
    struct Case {
        int32_t atFirstUnlock;
        std::optional<bool> acknowledged;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {1, std::nullopt, {"state:YES"}},
        {1, false, {"state:YES"}},
        {1, true, {}},
        {-1, std::nullopt, {}},
        {0, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atFirstUnlock);
        platform_ = {};
        platform_.defaults[kTQDRemoteFirstUnlockStateKey] = true;
        platform_.unlockedSinceBoot = -1;
        start();
        EXPECT_EQ(manager_->localDeviceFirstUnlocked(), false);
        if (c.acknowledged)
            platform_.defaults[kTQDRemoteAcknowledgedStateKey] = *c.acknowledged;
        sender_.sent.clear();
        platform_.unlockedSinceBoot = c.atFirstUnlock;
        ASSERT_TRUE(platform_.firstUnlock);
        platform_.firstUnlock();
        EXPECT_EQ(sender_.sent, c.sent);
        // Once unlocked, another notification sends nothing more.
        platform_.firstUnlock();
        EXPECT_EQ(sender_.sent, c.sent);
        manager_.reset();
    }
    platform_.unlockedSinceBoot = 1;
    start();
    manager_->handleFirstUnlockRequest({});
    EXPECT_EQ(sender_.sent.back(), "state:YES");
}

// Every app message asks; a phone that does not answer still gets one request per interval.
TEST_F(TQDFirstUnlockManagerTest, AnUnansweredRequestHoldsBackTheNextUntilTheRetryInterval) {
    platform_.defaults[kTQDRemoteFirstUnlockStateKey] = true;
    start();
    for (int i = 0; i < 3; ++i)
        manager_->requestFirstUnlockStateIfNeccessary();
    manager_->systemObserverPairedListChanged();
    EXPECT_EQ(sender_.sent, (std::vector<std::string>{"request"}));

    clock_->advance(kTQDFirstUnlockRetryInterval - 1s);
    drain();
    EXPECT_EQ(sender_.sent.size(), 1u);
    clock_->advance(1s);
    ASSERT_TRUE(monitortest::runMainUntil([&] { return sender_.sent.size() == 2; }))
        << "what was asked for meanwhile goes at the end of the interval";

    // Nothing asked during the second interval: nothing goes at its end, the next ask goes at once.
    clock_->advance(kTQDFirstUnlockRetryInterval);
    drain();
    EXPECT_EQ(sender_.sent.size(), 2u);
    manager_->requestFirstUnlockStateIfNeccessary();
    EXPECT_EQ(sender_.sent.size(), 3u);

    // An answer ends the requests, even one asked for before it.
    manager_->requestFirstUnlockStateIfNeccessary();
    manager_->handleFirstUnlockState(stateBytes(true));
    clock_->advance(kTQDFirstUnlockRetryInterval);
    drain();
    manager_->requestFirstUnlockStateIfNeccessary();
    EXPECT_EQ(sender_.sent, (std::vector<std::string>{"request", "request", "request", "ack:YES"}));
}

TEST_F(TQDFirstUnlockManagerTest, APairedListChangeWhilePairedAsks) {
    platform_.defaults[kTQDRemoteFirstUnlockStateKey] = true;
    start();
    ASSERT_TRUE(monitor_->isPaired());
    manager_->systemObserverPairedListChanged();
    EXPECT_EQ(sender_.sent, (std::vector<std::string>{"request"}));
}

} // namespace
