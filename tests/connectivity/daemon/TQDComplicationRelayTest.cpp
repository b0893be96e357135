// What the complication relay keeps while no private client is connected, on the manual
// clock.
#include "connectivity/daemon/TQDComplicationRelay.h"

#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Queue.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Transaction.h"
#include "tests/connectivity/monitor/TQDMonitorTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace connectivity;
using namespace std::chrono_literals;

// Stands in for the daemon around the relay: the delegate's calls are recorded in acks and posts,
// and time moves only when a test advances the clock.
class TQDComplicationRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the relay is created, so that its 30-second wait runs on manual time.
        clock_ = platform::Clock::installManual();
        TQDComplicationRelay::Delegate delegate;
        // Reads client_ at each call, so a test connects a client simply by assigning the member;
        // until then the relay sees none.
        delegate.privateClient = [this] { return client_; };
        delegate.sendAck = [this](const std::string& identifier, bool success) { acks.emplace_back(identifier, success); };
        delegate.postShouldConnect = [this] { ++posts; };
        relay_ = TQDComplicationRelay::create(std::move(delegate));
    }
    // Queues a marker on the main queue and runs until it has executed. The queue is serial, so
    // whatever was queued earlier has run by then.
    void drain() {
        bool ran = false;
        platform::dispatch::mainQueue()->async([&] { ran = true; });
        ASSERT_TRUE(monitortest::runMainUntil([&] { return ran; }));
    }
    // Counts the active transactions with the connect name: one while the relay waits for a
    // client, none afterwards.
    static size_t connectTransactions() {
        auto names = platform::tube::activeTransactionNames();
        return size_t(std::count(names.begin(), names.end(), kTQDPrivateClientConnectTransactionName));
    }

    std::unique_ptr<platform::ManualClock> clock_;
    std::shared_ptr<TQDComplicationRelay> relay_;
    std::shared_ptr<TQDPrivateClient> client_;
    std::vector<std::pair<std::string, bool>> acks;
    int posts = 0;
};

TEST_F(TQDComplicationRelayTest, PingsForOneAppWaitOnceAndEachAsksForAClient) {
    relay_->handleComplicationPingForBundleID("com.example.a");
    relay_->handleComplicationPingForBundleID("com.example.a");
    relay_->handleComplicationPingForBundleID("com.example.b");
    EXPECT_EQ(relay_->pendingPingsForExtensionBundleIDs(), (std::set<std::string>{"com.example.a", "com.example.b"}));
    // The repeated ping adds no second entry to the set, yet it still asks for a client.
    EXPECT_EQ(posts, 3);
}

TEST_F(TQDComplicationRelayTest, TwoAnnouncementsRunOneTimerFromTheFirstAndOnlyTheSecondIsAnswered) {
    relay_->handleTwinstartComplicationsStartedWithIdentifier("first");
    EXPECT_EQ(connectTransactions(), 1u);
    clock_->advance(20s);
    drain();
    relay_->handleTwinstartComplicationsStartedWithIdentifier("second");
    EXPECT_EQ(connectTransactions(), 1u);
    // The second announcement asks again but reuses the running timer and transaction; it replaces
    // only the identifier.
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(relay_->pendingTwinstartComplicationsStartedIdentifier(), "second");
    // 30 seconds from the first, not from the second.
    clock_->advance(9s);
    drain();
    EXPECT_TRUE(acks.empty());
    clock_->advance(1s);
    ASSERT_TRUE(monitortest::runMainUntil([&] { return !acks.empty(); }));
    // Draining after the first answer would bring out a second one, such as a late reply to
    // "first".
    drain();
    EXPECT_EQ(acks, (std::vector<std::pair<std::string, bool>>{{"second", false}}));
    EXPECT_FALSE(relay_->pendingTwinstartComplicationsStartedIdentifier());
    EXPECT_FALSE(relay_->waitingForPrivateClient());
    EXPECT_EQ(connectTransactions(), 0u);
    // The timer is gone: nothing more comes.
    clock_->advance(60s);
    drain();
    EXPECT_EQ(acks.size(), 1u);
}

TEST_F(TQDComplicationRelayTest, AnAnnouncementAfterAnExpiryWaitsAgain) {
    relay_->handleTwinstartComplicationsStartedWithIdentifier("one");
    // Expiry must leave the relay ready for a new wait, with its own transaction and a full 30
    // seconds.
    clock_->advance(30s);
    ASSERT_TRUE(monitortest::runMainUntil([&] { return acks.size() == 1; }));
    relay_->handleTwinstartComplicationsStartedWithIdentifier("two");
    EXPECT_TRUE(relay_->waitingForPrivateClient());
    EXPECT_EQ(connectTransactions(), 1u);
    clock_->advance(30s);
    ASSERT_TRUE(monitortest::runMainUntil([&] { return acks.size() == 2; }));
    EXPECT_EQ(acks[1], std::make_pair(std::string("two"), false));
}

// A client whose calls fail: what waited is handed to it and the wait ends, but without its
// answer the phone hears nothing, not even at the wait's end.
TEST_F(TQDComplicationRelayTest, AClientAcceptedWithinTheWaitTakesWhatWaitedAndStopsTheTimer) {
    relay_->handleComplicationPingForBundleID("com.example.a");
    relay_->handleTwinstartComplicationsStartedWithIdentifier("pending");
    clock_->advance(10s);
    drain();
    client_ = std::make_shared<TQDPrivateClient>(
        platform::tube::Connection::create("com.velbin.tetherd.private.absent", platform::dispatch::mainQueue()));
    // The checks that follow do not drain first: pings, identifier, wait and transaction are all
    // cleared before this call returns.
    relay_->privateClientAccepted();
    EXPECT_TRUE(relay_->pendingPingsForExtensionBundleIDs().empty());
    EXPECT_FALSE(relay_->pendingTwinstartComplicationsStartedIdentifier());
    EXPECT_FALSE(relay_->waitingForPrivateClient());
    EXPECT_EQ(connectTransactions(), 0u);
    // This passes the original deadline, so a timer left running would have answered with a
    // failure.
    clock_->advance(60s);
    drain();
    EXPECT_TRUE(acks.empty());
    client_.reset();
}

} // namespace
