/*
 * Builds a friend's detail page from the sharing fixture and checks its day tiles, its message
 * button and how it reacts to changes. The app is launched once per test to obtain the friend list
 * manager, and pages are then created directly on that manager. Most checks ask the page for a
 * tile by section and row, with the day in section 1 and sharing in section 2; the unit test asks
 * the layout view instead, because it needs the very tiles that are on screen. Log lines, message
 * launches and counters are recorded, so that the effects of a tap can be compared before and
 * after.
 */
#include "RingdialAppFixture.h"
#include "activity/app/RGActivityRingDetailsView.h"
#include "activity/app/RGFriendDetailViewController.h"
#include "activity/app/RGFriendListViewController.h"
#include "activity/app/RGFriendSharingInfoView.h"
#include "activity/app/RGRingkeeperRootViewController.h"
#include "activity/app/RGStepView.h"
#include "activity/app/RGWorkoutView.h"
#include "platform/health/RQClient.h"
#include "platform/health/RQMessages.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/stats/TYClient.h"

#include <cmath>

using namespace ringdial;
using platform::ui::JXIndexPath;

namespace {

const std::string kMessage = "com.velbin.Ringdial.sharing.message";
const std::string kSingle = "com.velbin.Ringdial.sharing.message.single";
const std::string kTapped = "Send Message tapped on the watch. Launching to messages app.";

// A friend's page made as the friend list makes it, from the sharing fixture's list.
class RingdialFriendDetailTest : public RingdialAppFixture {
protected:
    void SetUp() override {
        RingdialAppFixture::SetUp();
        load("sharing");
        VGUISetHasPresentedRingExplanation();
        launch();
        manager_ = pages().friendListViewController()->friendListManager();
        ASSERT_TRUE(manager_);
        // The list arrives after launch, and friendNamed reads its record without a check, so no
        // test may start before the records are in.
        ASSERT_TRUE(settle([&] { return manager_->friendWithUUID(kCleo).has_value(); }));
        RQClearRecordedMessagesLaunches();
        platform::log::setTestSink([this](const platform::log::LogLine& l) {
            if (l.category != "default")
                return;
            // A line may be logged from another thread while a test reads the list, so both sides
            // take the lock.
            std::lock_guard lock(sharingMutex_);
            sharingLines_.push_back(l.message);
        });
    }
    // The friend must exist, as the optional is read unchecked. The result is a copy, so a test
    // can alter it without touching the manager's record.
    RQFriend friendNamed(const std::string& uuid) { return *manager_->friendWithUUID(uuid); }
    // The day index that keys both a friend's snapshots and the workouts, taken from the app's
    // clock and not the system's.
    static int64_t today() { return VTActivitySummaryIndexForDate(platform::Clock::wallNow()); }
    // The friend needs a snapshot that can serve for today, since the result is dereferenced at
    // once. Calling view() makes the page build its views, and the layout then gives them their
    // sizes.
    std::shared_ptr<RGFriendDetailViewController> detail(const RQFriend& f, bool demo = false) {
        auto snapshot = f.snapshotWithGoalsCarriedForwardForSnapshotIndex(today());
        auto d = RGFriendDetailViewController::create(manager_, f, *snapshot, demo);
        d->view();
        d->layoutView()->layoutIfNeeded();
        return d;
    }
    // Asks the page itself for each row, not the layout view, so rows below the visible part are
    // counted too.
    static std::vector<std::string> dayRowClasses(RGFriendDetailViewController& d) {
        auto& view = *d.layoutView();
        std::vector<std::string> names;
        for (int r = 0; r < d.tiledLayoutViewNumberOfTilesInSection(view, 1); ++r)
            names.push_back(d.tiledLayoutViewTileAtIndexPath(view, {1, r})->className());
        return names;
    }
    std::vector<std::string> sharingLines() {
        std::lock_guard lock(sharingMutex_);
        return sharingLines_;
    }
    static int64_t count(const std::string& key) { return TYClientCopyValueForScalarKey(key); }

    static constexpr const char* kAna = "11111111-1111-4111-8111-111111111111";
    static constexpr const char* kBen = "22222222-2222-4222-8222-222222222222";
    static constexpr const char* kCleo = "33333333-3333-4333-8333-333333333333";
    std::shared_ptr<RQFriendListSectionManager> manager_;
    std::mutex sharingMutex_;
    std::vector<std::string> sharingLines_;
};

const std::string kRing = "RGActivityRingDetailsView", kSteps = "RGStepView",
                  kDistance = "RGDistanceView", kWorkout = "RGWorkoutView";

} // namespace

TEST_F(RingdialFriendDetailTest, TheDaysTilesFollowTheWheelchairFlagAndTheWorkouts) {
    RQFriend ana = friendNamed(kAna);
    VTWorkout roll;
    roll.workoutActivityType = VTWorkoutActivityTypeWheelchairWalkPace;
    // Replaces today's workouts in this copy only, so that the wheelchair user has exactly one.
    ana.friendWorkouts[today()] = {roll};
    struct Case {
        std::string name;
        RQFriend friendRecord;
        std::vector<std::string> rows;
    };
    // A wheelchair user gets no distance tile, so the workout moves up to row 4; for a walker, row
    // 4 is the distance and workouts start at row 5.
    const std::vector<Case> cases = {
        {"a wheelchair user with a workout", ana, {kRing, kRing, kRing, kSteps, kWorkout}},
        {"a walker without workouts", friendNamed(kBen), {kRing, kRing, kRing, kSteps, kDistance}},
        {"a walker with two workouts",
         friendNamed(kCleo),
         {kRing, kRing, kRing, kSteps, kDistance, kWorkout, kWorkout}},
    };
    for (const Case& c : cases) {
        auto d = detail(c.friendRecord);
        EXPECT_EQ(dayRowClasses(*d), c.rows) << c.name;
        EXPECT_EQ(d->title, c.friendRecord.displayName) << c.name;
    }
    auto d = detail(ana);
    auto first = std::dynamic_pointer_cast<RGWorkoutView>(
        d->tiledLayoutViewTileAtIndexPath(*d->layoutView(), {1, 4}));
    ASSERT_TRUE(first && first->workout());
    EXPECT_EQ(first->workout()->workoutActivityType, VTWorkoutActivityTypeWheelchairWalkPace);
    auto steps = std::dynamic_pointer_cast<RGStepView>(
        d->tiledLayoutViewTileAtIndexPath(*d->layoutView(), {1, 3}));
    EXPECT_TRUE(steps->wheelchairUser());
    EXPECT_EQ(steps->pushCountValueLabel()->text, "900");
}

TEST_F(RingdialFriendDetailTest, TheMoveTileIsInTheWearersUnitAndAUnitChangeReloadsOnlyItsTiles) {
    auto d = detail(friendNamed(kCleo));
    auto& view = *d->layoutView();
    // The day's section begins one page down. It has to be scrolled in and laid out first, because
    // the layout view is asked below for tiles already in place.
    view.setContentOffset({0, view.frame().size.height}, false);
    view.layoutIfNeeded();
    auto move = std::dynamic_pointer_cast<RGActivityRingDetailsView>(view.tileAtIndexPath({1, 0}));
    auto exercise =
        std::dynamic_pointer_cast<RGActivityRingDetailsView>(view.tileAtIndexPath({1, 1}));
    ASSERT_TRUE(move && exercise);
    EXPECT_DOUBLE_EQ(move->value(), 450);
    // A mark that only a tile given out again would lose (tiles are reused).
    exercise->setValue(99);

    ASSERT_TRUE(VGUISharedApplication().unitManager()->setUserActiveEnergyBurnedUnit(
        VTUnit::kilojouleUnit()));
    d->_unitPreferencesDidChange();
    move = std::dynamic_pointer_cast<RGActivityRingDetailsView>(view.tileAtIndexPath({1, 0}));
    ASSERT_TRUE(move);
    // 450 becomes 1882.8 and the goal of 400 becomes 1673.6: both must be converted, or the ring
    // would compare two different units.
    EXPECT_NEAR(move->value(), 450 * 4.184, 1e-6);
    EXPECT_NEAR(move->goal(), 400 * 4.184, 1e-6);
    // The same object with its mark intact shows that the reload was limited to the tile whose
    // unit changed.
    EXPECT_EQ(view.tileAtIndexPath({1, 1}), exercise);
    EXPECT_EQ(exercise->value(), 99) << "the exercise tile was given out again";
}

TEST_F(RingdialFriendDetailTest, TheSharingTileWritesOnlyWhenItCanAndCountsWhatItSends) {
    struct Case {
        std::string name;
        const char* uuid;
        bool demo;
        bool logged;
        std::vector<std::vector<std::string>> launches;
    };
    // The three cases separate logging from sending. Demo mode does neither, while a friend
    // without an address still gets the log line but no launch and no count.
    const std::vector<Case> cases = {
        {"a friend with an address", kBen, false, true, {{"ben@example.com"}}},
        {"in demo mode", kBen, true, false, {}},
        {"a friend without an address", kCleo, false, true, {}},
    };
    for (const Case& c : cases) {
        RQClearRecordedMessagesLaunches();
        // The counters keep their values from one case to the next, so only the difference over
        // the tap is compared.
        const int64_t messages = count(kMessage), singles = count(kSingle);
        const size_t linesBefore = sharingLines().size();
        auto d = detail(friendNamed(c.uuid), c.demo);
        auto& view = *d->layoutView();
        auto sharing = std::dynamic_pointer_cast<RGFriendSharingInfoView>(
            d->tiledLayoutViewTileAtIndexPath(view, {2, 0}));
        ASSERT_TRUE(sharing) << c.name;
        // No sharing text: the tile takes the whole offered size and holds only the button.
        EXPECT_EQ(d->tiledLayoutViewSizeForTilesInSection(view, 2), view.frame().size) << c.name;
        EXPECT_TRUE(sharing->sharingLabel()->text.empty()) << c.name;
        // The button is reached through the class and not through a tile, so this check makes sure
        // that the tap below belongs to the tile just made.
        EXPECT_EQ(RGFriendSharingInfoView::_messageButton()->superview(), sharing.get()) << c.name;

        RGFriendSharingInfoView::_messageButton()->sendActionsForControlEvents(64);
        EXPECT_EQ(RQRecordedMessagesLaunches(), c.launches) << c.name;
        const int64_t sent = c.launches.empty() ? 0 : 1;
        EXPECT_EQ(count(kMessage), messages + sent) << c.name;
        EXPECT_EQ(count(kSingle), singles + sent) << c.name;
        const auto lines = sharingLines();
        // The last line alone proves nothing, as an earlier case may have left the same text
        // there; the list must have grown as well.
        const bool logged = lines.size() > linesBefore && lines.back() == kTapped;
        EXPECT_EQ(logged, c.logged) << c.name;
    }
}

TEST_F(RingdialFriendDetailTest, AFriendListChangeReloadsTheDayWithGoalsCarriedForward) {
    const RQFriend ben = friendNamed(kBen);
    // The day as stored: no goal of its own.
    auto d = RGFriendDetailViewController::create(manager_, ben, ben.snapshots.at(today()), false);
    d->view();
    EXPECT_EQ(d->activitySnapshot().energyBurnedGoal, 0);
    platform::notify::NotificationCenter::defaultCenter().post(kRQFriendListChangedNotificationKey);
    // The page takes up the new list on a later turn, so the flag is waited for before the goal of
    // 500 is read from the page and its tile.
    ASSERT_TRUE(settle([&] { return d->activitySnapshot().hasCarriedForwardGoals; }));
    EXPECT_EQ(d->activitySnapshot().energyBurnedGoal, 500);
    auto move = std::dynamic_pointer_cast<RGActivityRingDetailsView>(
        d->tiledLayoutViewTileAtIndexPath(*d->layoutView(), {1, 0}));
    EXPECT_DOUBLE_EQ(move->goal(), 500);

    // A page let go hears no more changes.
    std::weak_ptr<RGFriendDetailViewController> gone = d;
    // This must be the last owner. If the page's observer or a block held it strongly, the weak
    // pointer would not expire; the second post then checks that nothing still calls the page that
    // is gone.
    d.reset();
    EXPECT_TRUE(gone.expired());
    platform::notify::NotificationCenter::defaultCenter().post(kRQFriendListChangedNotificationKey);
    drainMain();
}

TEST_F(RingdialFriendDetailTest, AFriendWithNoNameNaNFiguresAndAnEmptyWorkoutSetStillShows) {
    RQFriend nobody;
    nobody.UUID = "44444444-4444-4444-8444-444444444444";
    // An entry for today that holds no workouts, which must give the same rows as no entry at all.
    nobody.friendWorkouts[today()] = {};
    RQFriendSnapshot day;
    day.snapshotIndex = today();
    const double nan = std::nan("");
    // Every figure in the list becomes NaN, while the day index stays valid so that the snapshot
    // still belongs to today.
    for (double* v : {&day.energyBurned, &day.energyBurnedGoal, &day.briskMinutes, &day.activeHours,
                      &day.stepCount, &day.pushCount, &day.walkingAndRunningDistance})
        *v = nan;
    auto d = RGFriendDetailViewController::create(manager_, nobody, day, false);
    d->view();
    d->layoutView()->layoutIfNeeded();
    EXPECT_EQ(d->title, "");
    EXPECT_EQ(dayRowClasses(*d),
              (std::vector<std::string>{kRing, kRing, kRing, kSteps, kDistance}));
    auto steps = std::dynamic_pointer_cast<RGStepView>(
        d->tiledLayoutViewTileAtIndexPath(*d->layoutView(), {1, 3}));
    EXPECT_EQ(steps->stepsValueLabel()->text, "0") << "a NaN count is no count";
}
