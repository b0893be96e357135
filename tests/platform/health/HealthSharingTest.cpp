/*
 * Checks activity sharing between friends: how the friend list is ordered and formatted, how goals
 * carry over to later days, the account's status, and how changes and damaged entries are handled.
 * The friends live in the health store as a property list setting, which a section manager reads
 * and follows by notification. The fixture loads the "sharing" data for the same morning at which
 * it sets the manual clock, so that both agree on which day is today. Time zone, locale, shared
 * store and recorded launches are process-wide and are reset after each test.
 */
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/JXLocale.h"
#include "platform/health/HealthFixture.h"
#include "platform/health/RQClient.h"
#include "platform/health/RQFriendListSectionManager.h"
#include "platform/health/RQFriendStore.h"
#include "platform/health/RQFriendStrings.h"
#include "platform/health/RQMessages.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/notify/Notify.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

using Date = VTActivitySummary::Date;
const Date kMorning = Date(std::chrono::seconds(1'803'895'200)); // 2027-03-01 10:00 UTC

class HealthSharingTest : public ::testing::Test {
protected:
    HealthSharingTest() {
        setenv("TZ", "UTC", 1);
        tzset();
        EXPECT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
        clock_->setWallNow(kMorning);
        platform::JXLocale::setCurrentLocaleIdentifier("en_US");
        VGUISharedApplication().setHealthStore(store_);
        // Loaded last, when the root, the clock and the locale are all in place.
        EXPECT_TRUE(HealthFixture::load(*store_, "sharing", kMorning));
    }
    ~HealthSharingTest() override {
        VGUISharedApplication().setHealthStore(nullptr);
        platform::JXLocale::resetForTesting();
        RQClearRecordedMessagesLaunches();
        unsetenv("TZ");
        tzset();
    }
    // Gives a new manager with its own model and workout provider, all over the fixture's one
    // store, so a write to that store concerns each of them.
    std::shared_ptr<RQFriendListSectionManager> manager() {
        return RQFriendListSectionManager::initWithModel(std::make_shared<VGUIModel>(store_),
                                                         VGUIWorkoutDataProvider::create(store_));
    }

    testsupport::TempDir dir_{"health-sharing"};
    std::string root_ = dir_.file("root");
    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
    std::shared_ptr<VTHealthStore> store_ = std::make_shared<VTHealthStore>();
};

TEST_F(HealthSharingTest, SectionsPutTheWearerFirstThenFriendsByTheModesMeasure) {
    // Pairs a display mode with the order of friends it should give. Mode 5 also filters: Ana is
    // the one friend listed there, while the other modes show all three.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0, {"Cleo", "Ana", "Ben"}}, {1, {"Cleo", "Ana", "Ben"}}, {2, {"Ben", "Cleo", "Ana"}},
        {3, {"Ben", "Cleo", "Ana"}}, {4, {"Cleo", "Ana", "Ben"}}, {5, {"Ana"}},
    };
    auto list = manager();
    for (const auto& [mode, order] : cases) {
        auto sections = list->sectionsForDisplayContext({1, mode});
        // The first section holds the wearer alone and the second the friends, so the wearer never
        // takes part in the ordering.
        ASSERT_EQ(sections.size(), 2u) << mode;
        ASSERT_EQ(sections[0].size(), 1u);
        EXPECT_TRUE(sections[0][0].friendRecord.isMe);
        std::vector<std::string> names;
        for (const auto& row : sections[1])
            names.push_back(row.friendRecord.displayName);
        EXPECT_EQ(names, order) << "mode " << mode << " " << RQDisplayModeToString(mode);
    }
    std::vector<int> modes;
    list->enumerateValidDisplayModesForFilter(1, [&](int mode) { modes.push_back(mode); });
    EXPECT_EQ(modes, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(list->hasAnyFriendsSetup());
    // Cleo appears in the sections but not here, so being listed does not make a friend a
    // recipient.
    EXPECT_EQ(list->allActiveFriendsAsRecipients(),
              (std::vector<std::string>{"ana@example.com", "ben@example.com"}));
}

TEST_F(HealthSharingTest, ADayWithoutGoalsCarriesTheLastGoalsForward) {
    auto list = manager();
    auto ben = list->friendWithUUID("22222222-2222-4222-8222-222222222222");
    ASSERT_TRUE(ben);
    int64_t today = VTActivitySummaryIndexForDate(kMorning);
    // Ben has burned 100 today but has no goal of his own for the day, so the goal of 500 comes
    // from an earlier one, and 100 / 500 gives 0.2.
    auto snapshot = ben->snapshotWithGoalsCarriedForwardForSnapshotIndex(today);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->hasCarriedForwardGoals);
    EXPECT_EQ(snapshot->energyBurned, 100);
    EXPECT_EQ(snapshot->energyBurnedGoal, 500);
    EXPECT_DOUBLE_EQ(snapshot->energyBurnedGoalPercentage(), 0.2);
    // A day with no snapshot at all carries the goals onto nothing done.
    auto tomorrow = ben->snapshotWithGoalsCarriedForwardForSnapshotIndex(today + 1);
    ASSERT_TRUE(tomorrow);
    EXPECT_TRUE(tomorrow->hasCarriedForwardGoals);
    EXPECT_EQ(tomorrow->energyBurned, 0);
    EXPECT_EQ(tomorrow->snapshotIndex, today + 1);
    // Yesterday has goals of its own, so nothing is marked as carried. For the day before, there
    // is neither a snapshot nor an earlier goal to carry, so the result is empty instead of a
    // snapshot of zeros.
    auto yesterday = ben->snapshotWithGoalsCarriedForwardForSnapshotIndex(today - 1);
    EXPECT_FALSE(yesterday->hasCarriedForwardGoals);
    EXPECT_FALSE(ben->snapshotWithGoalsCarriedForwardForSnapshotIndex(today - 2));

    auto cleo = list->friendWithUUID("33333333-3333-4333-8333-333333333333");
    // at() throws when the day is missing, which fails the test instead of quietly adding an empty
    // day as operator[] would.
    const auto& workouts = cleo->friendWorkouts.at(today);
    auto formatting = VGUISharedApplication().formattingManager();
    EXPECT_EQ(RQWorkoutCountString(workouts), "2 Workouts");
    EXPECT_EQ(RQWorkoutCaloriesString(workouts, *formatting), "275 kcal");
    auto summary = cleo->snapshots.at(today).activitySummary();
    EXPECT_EQ(rq_movePercentStringWithContext(summary), "112%"); // 112.5, half to even
    EXPECT_EQ(rq_activeEnergyProgressStringWithContext(summary, *formatting), "450/400 kcal");
    EXPECT_EQ(rq_stepsStringWithContext(summary), "3,000 steps");
}

TEST_F(HealthSharingTest, TheAccountIsActiveInactiveOrInErrorAndTheDemoFlagIsKept) {
    RQClient client(store_);
    struct Answer {
        bool active, valid, error;
    };
    // The answer is a local captured by reference and returned at once, so the completion has to
    // run before the call returns. If it never ran, the three false values would match none of the
    // expected answers.
    auto ask = [&] {
        Answer answer{};
        client.nubekitAccountStatusWithCompletion(
            [&](bool active, bool valid, std::optional<platform::Error> error) {
                answer = {active, valid, error.has_value()};
            });
        return answer;
    };
    const std::pair<RQAccountStatus, Answer> cases[] = {
        {RQAccountStatus::Active, {true, true, false}},
        {RQAccountStatus::Inactive, {false, true, false}},
        {RQAccountStatus::Error, {false, false, true}},
    };
    std::atomic<int> changes = 0;
    int token = -1;
    // Registered before the first status is set, so that no change is missed. The handler runs on
    // a queue of its own, which is why the counter is atomic.
    notify_register_dispatch(kRQNubekitAccountStatusChangedNotificationKey, &token,
                             platform::dispatch::Queue::serial("test.account"),
                             [&](int) { ++changes; });
    for (const auto& [status, expected] : cases) {
        ASSERT_TRUE(RQClient::setAccountStatusForFixture(*store_, status));
        Answer got = ask();
        EXPECT_EQ(got.active, expected.active);
        EXPECT_EQ(got.valid, expected.valid);
        EXPECT_EQ(got.error, expected.error);
    }
    // Waits for at least one notification and not for three, because posts in quick succession may
    // be merged into one delivery.
    EXPECT_TRUE(testsupport::waitUntil([&] { return changes >= 1; }));
    notify_cancel(token);

    // Starts as the opposite of what is expected, so a callback that never ran would fail the
    // check. The second read works the same way, starting from false and expecting true.
    bool demo = true;
    store_->_shouldGenerateDemoDataPreferenceIsSet([&](bool on) { demo = on; });
    EXPECT_FALSE(demo);
    ASSERT_TRUE(HealthFixture::load(*store_, "demo", kMorning));
    store_->_shouldGenerateDemoDataPreferenceIsSet([&](bool on) { demo = on; });
    EXPECT_TRUE(demo);

    bool pushed = false;
    client.pushFakeActivityDataToAllFriendsWithCompletion(
        [&](bool ok, std::optional<platform::Error>) { pushed = ok; });
    EXPECT_TRUE(pushed);
    EXPECT_EQ(client.fakeActivityPushCount(), 1);
}

TEST_F(HealthSharingTest, ChangesReachTheListAndLaunchesToMessagesAreRecorded) {
    auto list = manager();
    std::atomic<int> changed = 0;
    auto token = platform::notify::NotificationCenter::defaultCenter().addObserver(
        kRQFriendListChangedNotificationKey, [&](const platform::Dictionary&) { ++changed; });
    auto friends = RQReadFriends(*store_);
    friends.erase(friends.begin() + 1, friends.end()); // only the wearer is left
    ASSERT_TRUE(RQWriteFriends(*store_, friends));
    // The list was made before the write and is not rebuilt, so it has to pick up the change
    // itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return changed >= 1; }));
    platform::notify::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_FALSE(list->hasAnyFriendsSetup());
    // With no friends left, their section is gone altogether rather than present and empty.
    EXPECT_EQ(list->sectionsForDisplayContext({1, 0}).size(), 1u);
    std::vector<int> modes;
    list->enumerateValidDisplayModesForFilter(1, [&](int mode) { modes.push_back(mode); });
    // One fewer than the six modes offered while there are friends.
    EXPECT_EQ(modes.size(), 5u);

    RQLaunchToMessagesWithRecipients({"ana@example.com"});
    RQLaunchToMessagesWithRecipients({"ana@example.com", "ben@example.com"});
    // Launches are kept in order with one entry for each, so the second adds a list of its own and
    // is not merged into the first although they share a recipient.
    EXPECT_EQ(RQRecordedMessagesLaunches(),
              (std::vector<std::vector<std::string>>{{"ana@example.com"},
                                                     {"ana@example.com", "ben@example.com"}}));
}

TEST_F(HealthSharingTest, AFriendEntryThatDoesNotReadIsSkipped) {
    // The setting is the property list as text, so one key can be spoiled by hand without going
    // through RQWriteFriends, which takes ready-made records.
    std::string text = *store_->setting("RQFriends");
    auto at = text.find("<string>Ben</string>");
    ASSERT_NE(at, std::string::npos);
    // The search starts at Ben's name, so the first isMe key after it is the one changed, and the
    // entries before his are untouched. The 15 is the length of "<key>isMe</key>". If no such key
    // followed, replace would throw on the npos position.
    text.replace(text.find("<key>isMe</key>", at), 15, "<key>isYou</key>");
    ASSERT_TRUE(store_->setSetting("RQFriends", text));
    auto friends = RQReadFriends(*store_);
    // Four entries were stored, the wearer and three friends; losing one must not cost the others.
    ASSERT_EQ(friends.size(), 3u);
    for (const RQFriend& f : friends)
        EXPECT_NE(f.displayName, "Ben");
    // Text that breaks off midway is no property list at all, so there is no entry to rescue and
    // the result is an empty list.
    ASSERT_TRUE(store_->setSetting("RQFriends", "<plist><array><dict>"));
    EXPECT_TRUE(RQReadFriends(*store_).empty());
}

} // namespace
