#include "platform/svcmgr/daemon/ActivityBook.h"

#include "platform/dispatch/ManualClock.h"
#include "platform/svcmgr/Protocol.h"

#include <gtest/gtest.h>

namespace platform::svcmgr {
namespace {

using protocol::Op;

constexpr const char* kOwner = "com.velbin.test";
constexpr const char* kName = "com.velbin.test.gc";

// An activity book whose daemon side is recorded: what it was sent and which owners it
// started. Owners in `connected` have a process to send to.
class ActivityBookTest : public ::testing::Test {
protected:
    ActivityBookTest()
        : loop_(EventLoop::create().value()),
          book_(*loop_, {[this](const std::string& owner, const Dictionary& m) {
                             if (!connected_.count(owner))
                                 return false;
                             sent_.push_back(m);
                             return true;
                         },
                         [this](const std::string& owner) { started_.push_back(owner); }}) {
        connected_.insert(kOwner);
    }

    static Dictionary repeating() {
        return {{kActivityInterval, 3600}, {kActivityRepeating, true}};
    }

    // The ops sent so far, and then forgotten.
    std::vector<std::string> takeOps() {
        std::vector<std::string> ops;
        for (const auto& m : sent_)
            ops.push_back(m.at(protocol::kOpKey).asString());
        sent_.clear();
        return ops;
    }

    // One pass of the loop: the timers due on the clock fire.
    void turn() {
        loop_->stop();
        loop_->run();
    }

    Dictionary entry() {
        auto all = book_.describe();
        return all.empty() ? Dictionary{} : all[0].asDictionary();
    }

    std::vector<int64_t> history() {
        std::vector<int64_t> out;
        Dictionary e = entry();
        for (const auto& s : e[protocol::kActivityHistoryKey].asArray())
            out.push_back(s.asInt());
        return out;
    }

    std::unique_ptr<EventLoop> loop_;
    std::set<std::string> connected_;
    std::vector<Dictionary> sent_;
    std::vector<std::string> started_;
    ActivityBook book_;
};

TEST_F(ActivityBookTest, CheckInGetsTheKeptCriteriaAndHoldsRunsUntilItEnds) {
    book_.registerActivity(kOwner, kName, false, repeating());
    book_.ownerGone(kOwner, false);
    connected_.clear();
    ASSERT_EQ(book_.fire(kName, ""), 1u);
    EXPECT_EQ(started_, std::vector<std::string>{kOwner});

    connected_.insert(kOwner);
    book_.registerActivity(kOwner, kName, true, {});
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].at(protocol::kOpKey).asString(), protocol::opName(Op::CheckInActivity));
    EXPECT_EQ(sent_[0].at(protocol::kCriteriaKey).asDictionary(), repeating());
    sent_.clear();

    book_.checkedIn(kOwner, kName, repeating());
    EXPECT_EQ(takeOps(), std::vector<std::string>{protocol::opName(Op::RunActivity)});
    EXPECT_EQ(entry()[protocol::kActivityRunCountKey].asInt(), 1);
}

TEST_F(ActivityBookTest, ADefinedActivityStartsItsDaemonWhenDueAndIsKeptForItsCheckIn) {
    connected_.clear();
    book_.define(kOwner, kName, repeating());
    EXPECT_TRUE(started_.empty());
    ASSERT_EQ(book_.fire(kName, kOwner), 1u);
    EXPECT_EQ(started_, std::vector<std::string>{kOwner});
    EXPECT_TRUE(book_.hasPendingRun(kOwner));

    connected_.insert(kOwner);
    book_.registerActivity(kOwner, kName, true, {});
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].at(protocol::kCriteriaKey).asDictionary(), repeating());
    sent_.clear();
    book_.checkedIn(kOwner, kName, repeating());
    EXPECT_EQ(takeOps(), std::vector<std::string>{protocol::opName(Op::RunActivity)});
}

TEST_F(ActivityBookTest, StateChangesOnlyWhileARunIsUnderWay) {
    book_.registerActivity(kOwner, kName, false, repeating());
    EXPECT_FALSE(book_.setState(kOwner, kName, ActivityState::Done));
    book_.fire(kName, kOwner);
    EXPECT_FALSE(book_.setState(kOwner, kName, ActivityState::Wait));
    EXPECT_TRUE(book_.setState(kOwner, kName, ActivityState::Continue));
    EXPECT_TRUE(book_.setState(kOwner, kName, ActivityState::Done));
    EXPECT_FALSE(book_.setState(kOwner, kName, ActivityState::Done));
    EXPECT_EQ(history(), (std::vector<int64_t>{2, 4, 5}));
    EXPECT_FALSE(book_.setState("someone.else", kName, ActivityState::Done));
}

TEST_F(ActivityBookTest, AFiredRunIsNotSentTwice) {
    book_.registerActivity(kOwner, kName, false, repeating());
    book_.fire(kName, "");
    book_.fire(kName, "");
    EXPECT_EQ(takeOps(), std::vector<std::string>{protocol::opName(Op::RunActivity)});
}

TEST_F(ActivityBookTest, DoneEndsAOneOffButNotARepeatingActivity) {
    struct Case {
        const char* name;
        Dictionary criteria;
        bool kept;
    };
    const Case cases[] = {
        {"one-off", {{kActivityDelay, 10}}, false},
        {"repeating", repeating(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        book_.registerActivity(kOwner, c.name, false, c.criteria);
        book_.fire(c.name, kOwner);
        ASSERT_TRUE(book_.setState(kOwner, c.name, ActivityState::Done));
        for (const auto& e : book_.describe()) {
            if (e.find(protocol::kActivityNameKey)->asString() != c.name)
                continue;
            EXPECT_EQ(e.find(protocol::kActivityCriteriaKey)->count() > 0, c.kept);
        }
    }
}

TEST_F(ActivityBookTest, ARunCutShortByTheProcessEndWaitsAgain) {
    book_.registerActivity(kOwner, kName, false, repeating());
    book_.fire(kName, "");
    book_.ownerGone(kOwner, false);
    EXPECT_EQ(entry()[protocol::kActivityStateKey].asInt(), int64_t(ActivityState::Wait));
    EXPECT_FALSE(book_.setState(kOwner, kName, ActivityState::Done));
}

TEST_F(ActivityBookTest, AProcessNotOfOursTakesItsActivitiesAlong) {
    book_.registerActivity("pid:42", kName, false, repeating());
    book_.ownerGone("pid:42", true);
    EXPECT_TRUE(book_.describe().empty());
    EXPECT_EQ(book_.fire(kName, ""), 0u);
}

TEST_F(ActivityBookTest, ScriptedDeferAnswerReachesTheDaemon) {
    book_.registerActivity(kOwner, kName, false, repeating());
    book_.scriptShouldDefer(kName, true);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].at(protocol::kOpKey).asString(), protocol::opName(Op::DeferAnswer));
    sent_.clear();
    book_.fire(kName, "");
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_TRUE(sent_[0].at(protocol::kValueKey).asBool());
    EXPECT_TRUE(book_.setState(kOwner, kName, ActivityState::Defer));
    EXPECT_EQ(history(), (std::vector<int64_t>{2, 3}));
}

// Each device-state criterion holds a run that comes due while the state fails it; the run goes
// out as soon as the state meets it, with no further clock step.
TEST_F(ActivityBookTest, ADueRunWaitsForTheDeviceStateItsCriteriaAskFor) {
    auto clock = Clock::installManual();
    using simkernel::DeviceState;
    using simkernel::NetworkState;
    struct Case {
        const char* name;
        const char* key;
        bool value;
        DeviceState unmet;
        DeviceState met;
    };
    const Case cases[] = {
        {"requires charging",
         kActivityAllowBattery,
         false,
         {.charging = false},
         {.charging = true}},
        {"requires screen sleep",
         kActivityRequireScreenSleep,
         true,
         {.screenOn = true},
         {.screenOn = false}},
        {"requires network",
         kActivityRequireNetwork,
         true,
         {.network = NetworkState::None},
         {.network = NetworkState::Expensive}},
        {"requires inexpensive network",
         kActivityRequireInexpensiveNetwork,
         true,
         {.network = NetworkState::Expensive},
         {.network = NetworkState::Inexpensive}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        book_.setDeviceState(c.unmet);
        Dictionary criteria = repeating();
        criteria[c.key] = c.value;
        book_.registerActivity(kOwner, c.name, false, criteria);
        clock->advance(std::chrono::hours(1));
        turn();
        clock->advance(std::chrono::hours(5));
        turn();
        EXPECT_TRUE(sent_.empty()) << "ran while the state fails its criteria";
        book_.setDeviceState(c.met);
        EXPECT_EQ(takeOps(), std::vector<std::string>{protocol::opName(Op::RunActivity)});
    }
}

TEST_F(ActivityBookTest, WithoutDeviceStateCriteriaItRunsAtItsIntervalOnBattery) {
    auto clock = Clock::installManual();
    book_.setDeviceState({.charging = false, .screenOn = true});
    Dictionary criteria = repeating();
    criteria[kActivityAllowBattery] = true;
    book_.registerActivity(kOwner, kName, false, criteria);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        clock->advance(std::chrono::minutes(59));
        turn();
        EXPECT_TRUE(sent_.empty()) << "ran before its interval";
        clock->advance(std::chrono::minutes(1));
        turn();
        EXPECT_EQ(takeOps(), std::vector<std::string>{protocol::opName(Op::RunActivity)});
        ASSERT_TRUE(book_.setState(kOwner, kName, ActivityState::Done));
    }
}

// A change of state that does not meet the criteria releases nothing, and a fire from the
// control socket runs at once whatever the state.
TEST_F(ActivityBookTest, AHeldRunStaysHeldUntilTheRightChangeButFiresOnRequest) {
    auto clock = Clock::installManual();
    Dictionary criteria = repeating();
    criteria[kActivityAllowBattery] = false;
    book_.registerActivity(kOwner, kName, false, criteria);
    clock->advance(std::chrono::hours(1));
    turn();
    book_.setDeviceState({.batteryLevel = 20, .screenOn = true});
    EXPECT_TRUE(sent_.empty());
    ASSERT_EQ(book_.fire(kName, kOwner), 1u);
    EXPECT_EQ(takeOps(), std::vector<std::string>{protocol::opName(Op::RunActivity)});
}

} // namespace
} // namespace platform::svcmgr
