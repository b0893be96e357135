/*
 * Runs the friends page inside the launched app: a test names its fixtures, launchWith() stores
 * them and starts the app, and the test then calls the list controller's data-source and delegate
 * methods with index paths. Without friends to show, the list has one section holding a message;
 * otherwise it has three, with the friend rows in section 1 and the send-messages tile at {2, 0}.
 * Display mode, device variant and stored fixtures outlive a single launch. Loops that need a
 * clean start therefore end each pass with quit() and freshRoot(), while the test of the stored
 * mode calls quit() alone to carry it over.
 */
#include "RingdialAppFixture.h"
#include "activity/app/RGFriendDetailViewController.h"
#include "activity/app/RGFriendListDisplayStyle.h"
#include "activity/app/RGFriendListSortPickerController.h"
#include "activity/app/RGFriendListTileView.h"
#include "activity/app/RGFriendListViewController.h"
#include "activity/app/RGRingkeeperRootViewController.h"
#include "activity/app/RGSendMessagesView.h"
#include "activity/app/RGTileView.h"
#include "platform/app/WUApplication.h"
#include "platform/health/RQFriendStrings.h"
#include "platform/health/RQMessages.h"
#include "platform/stats/TYClient.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICActionItem.h"
#include "platform/ui/ZUICNavigationController.h"
#include "platform/ui/ZUICStatusBarItem.h"
#include "tests/support/GoldenImage.h"

#include <set>

using namespace ringdial;
using platform::ui::JXIndexPath;

namespace {

// This key is a prefix of the next one, but they are two separate counters and are read
// separately.
const std::string kMessage = "com.velbin.Ringdial.sharing.message";
const std::string kGroup = "com.velbin.Ringdial.sharing.message.group";

// The friends page of the app launched over the sharing fixture's store.
class RingdialFriendListTest : public RingdialAppFixture {
protected:
    // The wearer's own day too, so that the app opens on its pages.
    void launchWith(const std::vector<std::string>& fixtures) {
        // Loaded in front of the test's own fixtures, so an empty list still gives a wearer with a
        // day of activity but no friends.
        load("walker");
        for (const auto& f : fixtures)
            load(f);
        // Has to come before launch(), because the app is expected to come up directly on the
        // activity pages.
        VGUISetHasPresentedRingExplanation();
        launch();
        // A failed ASSERT returns from this helper alone; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(root().showingActivity());
        // The result is dropped: asking for the view is what matters here, since the helpers below
        // dereference layoutView() without a check. Draining afterwards lets work queued on the
        // main thread finish before a test reads the list.
        list().view();
        drainMain();
    }
    // Looked up again on each call, so after a relaunch it gives the new app's controller. A
    // reference kept across quit() would still point at the old one.
    RGFriendListViewController& list() { return *pages().friendListViewController(); }
    // Goes to the controller's data-source method and not to what is on screen, so a row that is
    // scrolled out of sight can be examined too.
    std::shared_ptr<platform::ui::ZUICTileView> tile(JXIndexPath path) {
        return list().tiledLayoutViewTileAtIndexPath(*list().layoutView(), path);
    }
    int sections() { return list().numberOfSectionsInTiledLayoutView(*list().layoutView()); }
    // Counts section 1, the friend rows, so it is meant for when the list shows. With the set-up
    // message there is just section 0.
    int rows() { return list().tiledLayoutViewNumberOfTilesInSection(*list().layoutView(), 1); }
    // The friend tile of the row that shows `name`.
    std::shared_ptr<RGFriendListTileView> friendTile(const std::string& name) {
        // Looks for a substring because the wearer's own line starts with a bullet before "Me".
        // The first match wins and case counts, so fixture names must not contain one another.
        // Gives null when no row matches.
        for (int r = 0; r < rows(); ++r) {
            auto t = std::dynamic_pointer_cast<RGFriendListTileView>(tile({1, r}));
            if (t && t->line1Label()->text.find(name) != std::string::npos)
                return t;
        }
        return nullptr;
    }
    // The same search as friendTile(), for tests that need an index path to tap. A name that is
    // not found gives -1, which is then passed on as the row.
    int rowOf(const std::string& name) {
        for (int r = 0; r < rows(); ++r) {
            auto t = std::dynamic_pointer_cast<RGFriendListTileView>(tile({1, r}));
            if (t && t->line1Label()->text.find(name) != std::string::npos)
                return r;
        }
        return -1;
    }
    // A running total, so tests read it before and after an action and compare the difference.
    static int64_t count(const std::string& key) { return TYClientCopyValueForScalarKey(key); }
    // The picture is written to a file and read back before the comparison, so both sides have
    // been through PNG. The name picks the temporary file as well as the golden image, so each
    // picture needs its own.
    void shoot(const std::string& name) {
        const std::string path = ::testing::TempDir() + "/" + name + ".png";
        ASSERT_TRUE(driver_->renderPNG(path));
        auto image = platform::ui::WUImage::fromPNG(path, 2);
        ASSERT_TRUE(image);
        EXPECT_TRUE(testsupport::matchesGolden(*image, name));
    }
    // Sets the page number and the scroll position together, as page 1 lies one screen width to
    // the right of page 0.
    void showFriendsPage() {
        pages().setPage(1);
        pages().mainScrollView()->setContentOffset(
            {platform::ui::WUScreen::bounds().size.width, 0});
    }
    // Takes a Value of whatever type, so that a test can also store something that is not a mode.
    // Call it while the app is not running: the stored mode is read at launch, and synchronize()
    // writes it out before that.
    void setStoredMode(const platform::Value& value) {
        auto defaults = platform::prefs::UserDefaults(kRingdialBundleIdentifier);
        defaults.setObject(value, RGFriendListViewController::kDisplayModeDefaultsKey);
        ASSERT_TRUE(defaults.synchronize());
    }
};

} // namespace

TEST_F(RingdialFriendListTest, TheAccountFriendsAndDemoFlagChooseBetweenMessageAndList) {
    struct Case {
        std::vector<std::string> fixtures;
        std::string message; // empty: the list shows
    };
    // An inactive account asks for a sign-in, an active one without friends asks for invitations,
    // and the demo flag shows the list even when the account is inactive, as the last row proves.
    const std::vector<Case> cases = {
        {{"sharing-inactive"},
         "Sign in to your cloud account on your phone to share your activity."},
        {{}, "Invite friends from the Activity app on your phone to share activity."},
        {{"sharing"}, ""},
        {{"demo"}, ""},
        {{"sharing-inactive", "demo"}, ""},
    };
    for (const Case& c : cases) {
        // back() on an empty vector is undefined, hence the separate name. Only the last fixture
        // is used, so the final two cases both report as "demo".
        const std::string name = c.fixtures.empty() ? "no fixture" : c.fixtures.back();
        launchWith(c.fixtures);
        if (c.message.empty()) {
            EXPECT_EQ(sections(), 3) << name;
            EXPECT_FALSE(list()._shouldShowSetupMessage()) << name;
        } else {
            EXPECT_EQ(sections(), 1) << name;
            // The message is an ordinary tile whose content view is the label itself, so the text
            // is reached through two casts.
            auto message = std::dynamic_pointer_cast<RGTileView>(tile({0, 0}));
            ASSERT_TRUE(message) << name;
            auto label = std::dynamic_pointer_cast<platform::ui::WULabel>(message->contentView());
            ASSERT_TRUE(label) << name;
            EXPECT_EQ(label->text, c.message) << name;
        }
        // Both calls are needed: the next case must not find the friends or the account status
        // that this one stored.
        quit();
        freshRoot();
    }
}

TEST_F(RingdialFriendListTest, TheOwnRowIsMarkedAndOpensNothingWhileAFriendsRowOpensTheirPage) {
    launchWith({"sharing"});
    // The fixture's four rows are the wearer and the friends Ana, Ben and Cleo.
    ASSERT_EQ(rows(), 4);
    auto me = friendTile("Me");
    ASSERT_TRUE(me);
    const auto& line1 = *me->line1Label()->attributedText;
    // rfind() with position 0 can match at index 0 alone, so this is a "starts with" test; a
    // bullet further along would give npos.
    EXPECT_EQ(line1.string().rfind("•", 0), 0u);
    EXPECT_EQ(line1.attributesAtIndex(0).foregroundColor,
              RGFriendListDisplayStyle::keyColorForDisplayMode(list().displayMode()));
    EXPECT_EQ(friendTile("Ben")->line1Label()->text, "Ben") << "only the own row has the bullet";

    pages().setPage(1);
    auto* nav = list().navigationController();
    ASSERT_TRUE(nav);
    // Taken before the taps so that the checks hold however deep the navigation stack already is.
    const size_t depth = nav->viewControllers().size();
    // Three taps that must push nothing: the own row, the index one past the last friend (4 when
    // the rows are 0 to 3), and a tile of section 0.
    list().tiledLayoutViewTappedCellAtIndexPath(*list().layoutView(), {1, rowOf("Me")});
    list().tiledLayoutViewTappedCellAtIndexPath(*list().layoutView(), {1, rows()});
    list().tiledLayoutViewTappedCellAtIndexPath(*list().layoutView(), {0, 0});
    EXPECT_EQ(nav->viewControllers().size(), depth);
    // Exactly one page is pushed, and it has to carry the tapped friend's record and workouts, not
    // just be of the right type.
    list().tiledLayoutViewTappedCellAtIndexPath(*list().layoutView(), {1, rowOf("Cleo")});
    ASSERT_EQ(nav->viewControllers().size(), depth + 1);
    auto detail =
        std::dynamic_pointer_cast<RGFriendDetailViewController>(nav->viewControllers().back());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->friendRecord().displayName, "Cleo");
    EXPECT_EQ(detail->friendWorkouts().size(), 2u);
}

TEST_F(RingdialFriendListTest, CarriedForwardGoalsEmptyTheRingButFillTheText) {
    launchWith({"sharing"});
    // Ben is the friend whose goals are carried forward and Cleo the one whose ring does show the
    // day. Without her, a ring that stayed empty for everyone would pass.
    auto ben = friendTile("Ben");
    auto cleo = friendTile("Cleo");
    ASSERT_TRUE(ben && cleo);
    EXPECT_FALSE(ben->ringShowsDay());
    EXPECT_FALSE(ben->line2Label()->text.empty());
    EXPECT_FALSE(ben->line3Label()->text.empty());
    EXPECT_TRUE(cleo->ringShowsDay());
}

TEST_F(RingdialFriendListTest, EachModeFillsTheLinesWithItsOwnFigures) {
    launchWith({"sharing"});
    const auto formatting = VGUISharedApplication().formattingManager();
    // The expected strings come from the friend's stored snapshot and the app's own formatting
    // functions. The test thus pins which figure lands on which line in which mode, and stays
    // valid if the wording changes.
    const RQFriend cleo =
        *list().friendListManager()->friendWithUUID("33333333-3333-4333-8333-333333333333");
    // The fixtures must hold an entry for the current day: Cleo's snapshots and workouts and Ana's
    // snapshots are all looked up with this index.
    const int64_t day = VTActivitySummaryIndexForDate(platform::Clock::wallNow());
    const VTActivitySummary s = cleo.snapshots.at(day).activitySummary();
    const auto& workouts = cleo.friendWorkouts.at(day);
    const RQFriend ana =
        *list().friendListManager()->friendWithUUID("11111111-1111-4111-8111-111111111111");
    const VTActivitySummary pushes = ana.snapshots.at(day).activitySummary();
    struct Case {
        int mode;
        std::string line2, line3;
        // The default lets the rows for modes 0 to 4 leave the name out; mode 5 needs Ana, who has
        // pushes to show.
        std::string name = "Cleo";
    };
    const std::vector<Case> cases = {
        {0, rq_movePercentStringWithContext(s), rq_activeEnergyStringWithContext(s, *formatting)},
        {1, rq_movePercentStringWithContext(s),
         rq_activeEnergyProgressStringWithContext(s, *formatting)},
        {2, rq_exerciseProgressStringWithContext(s), rq_exerciseDurationStringWithContext(s)},
        {3, rq_stepsStringWithContext(s), rq_distanceStringWithContext(s, *formatting)},
        {4, RQWorkoutCountString(workouts), RQWorkoutCaloriesString(workouts, *formatting)},
        // Only wheelchair users are sorted by pushes.
        {5, rq_pushesStringWithContext(pushes), "", "Ana"},
    };
    for (const Case& c : cases) {
        // The same delegate method the picker reports to, called without opening the picker. The
        // tile is fetched after the change, so that it is one filled for the new mode.
        list().sortPickerControllerDidSelectDisplayMode(c.mode);
        auto t = friendTile(c.name);
        ASSERT_TRUE(t) << c.mode;
        EXPECT_EQ(t->displayMode(), c.mode);
        EXPECT_EQ(t->line2Label()->text, c.line2) << c.mode;
        EXPECT_EQ(t->line3Label()->text, c.line3) << c.mode;
    }
}

TEST_F(RingdialFriendListTest, TheModeIsStoredAndReadAtTheNextLaunchAndNonsenseGivesModeZero) {
    launchWith({"sharing"});
    // With nothing stored yet the list starts in mode 0, so the 4 chosen next is a real change.
    EXPECT_EQ(list().displayMode(), 0);
    list().sortPickerControllerDidSelectDisplayMode(4);
    // There is no freshRoot() after this quit(): the stored mode has to survive into the next
    // launch.
    quit();
    launchWith({});
    EXPECT_EQ(list().displayMode(), 4);
    quit();
    struct Case {
        platform::Value stored;
        int mode;
    };
    // The string replaces the 4 left over from above and must give 0; if it were skipped and the
    // old value kept, 4 would show. The plain 2 proves that a value written this way does reach
    // the list.
    const std::vector<Case> cases = {{platform::Value("three"), 0}, {platform::Value(2), 2}};
    for (const Case& c : cases) {
        // Written between quit() and the launch, while no app is running that could store its own
        // mode over it.
        setStoredMode(c.stored);
        launchWith({});
        EXPECT_EQ(list().displayMode(), c.mode);
        quit();
    }
}

TEST_F(RingdialFriendListTest, ChangesReloadOnlyWhenTheyCanBeSeen) {
    launchWith({"sharing"});
    // The launch has already caused some reloads, so the checks compare against this number and
    // not against zero.
    const int reloads = list().reloads();
    // The account status as it was: nothing to redraw.
    list()._getAndHandleLocalNubekitAccountStatus();
    // The status may be answered later on the main queue. Comparing before it is drained could
    // pass without the answer having been handled.
    drainMain();
    EXPECT_EQ(list().reloads(), reloads);
    // Backgrounded with the own page in front: the list is left for later.
    driver_->background();
    // Calls the handler directly while the app is in the background and the own page, where the
    // app opened, is still in front.
    list()._friendsListChangedNotification();
    EXPECT_EQ(list().reloads(), reloads);
    // An unchanged count would also result if the notification did nothing at all. The log line
    // shows that the background check is what held the reload back.
    EXPECT_TRUE(logged("App state is backgrounded - don't update friend list UI"));
}

TEST_F(RingdialFriendListTest, MessageAllWritesToEveryoneWithAnAddressOrToNobody) {
    struct Case {
        std::vector<std::string> fixtures;
        // The outer list is launches, the inner one the recipients of a launch: one message to two
        // people is a single entry with two addresses.
        std::vector<std::vector<std::string>> launches;
    };
    // Cleo is a friend in this fixture too but is missing from the recipients, because only
    // friends with an address are written to. The demo friends produce no launch.
    const std::vector<Case> cases = {
        {{"sharing"}, {{"ana@example.com", "ben@example.com"}}},
        {{"demo"}, {}},
    };
    for (const Case& c : cases) {
        launchWith(c.fixtures);
        // Cleared after the app has started and before the tap, so that what is recorded below
        // comes from the tap alone.
        RQClearRecordedMessagesLaunches();
        const int64_t messages = count(kMessage), groups = count(kGroup);
        auto send = std::dynamic_pointer_cast<RGSendMessagesView>(tile({2, 0}));
        ASSERT_TRUE(send) << c.fixtures.front();
        send->setIsDemoDataEnabled(false); // the demo flag alone would stop the tap
        send->messageButton()->sendActionsForControlEvents(64);
        EXPECT_EQ(RQRecordedMessagesLaunches(), c.launches) << c.fixtures.front();
        // Both counters go up once per message, not per recipient: two addresses add 1, and no
        // launch adds 0.
        const int64_t sent = c.launches.empty() ? 0 : 1;
        EXPECT_EQ(count(kMessage), messages + sent);
        EXPECT_EQ(count(kGroup), groups + sent);
        quit();
        freshRoot();
    }
}

TEST_F(RingdialFriendListTest, ThePickerOffersTheValidModesAndTheCurrentOneCannotBePicked) {
    // First the state without a list: the menu sorts friend rows, so there must be none while the
    // set-up message shows.
    launchWith({"sharing-inactive"});
    EXPECT_FALSE(list().canProvideActionController());
    EXPECT_EQ(list().actionController(), nullptr) << "a menu over the set-up message";
    quit();
    freshRoot();

    launchWith({"sharing"});
    // Makes mode 2 the current one, so that the disabled row is not simply the first row or the
    // default mode.
    list().sortPickerControllerDidSelectDisplayMode(2);
    auto menu = list().actionController();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actionItems().size(), 1u);
    // Performing the menu's single item is what presents the picker; it is then found as the
    // list's presented controller.
    menu->actionItems().front()->perform();
    auto picker = std::dynamic_pointer_cast<RGFriendListSortPickerController>(
        list().presentedViewController());
    ASSERT_TRUE(picker);
    // Ana uses a wheelchair: the pushes mode is offered too.
    EXPECT_EQ(picker->visibleDisplayModes(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    auto& table = *picker->tableView();
    // The row number doubles as the mode here, which works because the visible modes were just
    // found to be 0 to 5 in order. With a mode left out, rows and modes would drift apart.
    for (int row = 0; row < 6; ++row) {
        auto cell = picker->tableViewCellForRowAtIndexPath(table, {0, row});
        ASSERT_TRUE(cell && cell->backgroundView()) << row;
        EXPECT_EQ(cell->textLabel().text, RQDisplayModeToString(row));
        // The current mode's row is closed to touches and its background is at half strength; the
        // other five are open and opaque.
        EXPECT_EQ(cell->userInteractionEnabled, row != 2) << row;
        EXPECT_EQ(cell->backgroundView()->backgroundColor().alpha, row == 2 ? 0.5 : 1.0) << row;
    }
    // Calls the table's delegate directly, which goes past the cell's disabled interaction. The
    // picker has to refuse the current mode by itself and stay open.
    picker->tableViewDidSelectRowAtIndexPath(table, {0, 2});
    EXPECT_EQ(list().presentedViewController(), picker) << "the current mode was picked";
    picker->tableViewDidSelectRowAtIndexPath(table, {0, 3});
    EXPECT_EQ(list().displayMode(), 3);
    // Reads through a defaults object of its own, so the check covers what was stored and not just
    // what the controller remembers.
    auto defaults = platform::prefs::UserDefaults(kRingdialBundleIdentifier);
    EXPECT_EQ(defaults.objectForKey(RGFriendListViewController::kDisplayModeDefaultsKey).asInt(),
              3);
}

TEST_F(RingdialFriendListTest, ThePickerSitsBelowTheStatusBarAndCancelLeavesTheModeAlone) {
    launchWith({"sharing"});
    list().sortPickerControllerDidSelectDisplayMode(1);
    const auto* app = platform::app::WUApplication::sharedApplication();
    ASSERT_TRUE(app);
    const double bar = app->statusBarFrame().size.height;
    // With a bar of height 0 the expected frame would equal the whole screen, and the frame checks
    // below would prove nothing.
    ASSERT_GT(bar, 0);
    const auto screen = platform::ui::WUScreen::bounds();
    // The screen less the bar: with a bar of 20 on a screen 170 high, the table starts at y = 20
    // and is 150 high.
    const platform::ui::Rect below =
        platform::ui::makeRect(screen.origin.x, bar, screen.size.width, screen.size.height - bar);
    // The second opening shows that a cancelled picker can be presented again, with the same title
    // and frame.
    for (int opening = 0; opening < 2; ++opening) {
        list().actionController()->actionItems().front()->perform();
        auto picker = std::dynamic_pointer_cast<RGFriendListSortPickerController>(
            list().presentedViewController());
        ASSERT_TRUE(picker) << opening;
        auto& item = picker->zuic_applicationStatusBarItem();
        EXPECT_EQ(item.title, "Cancel");
        EXPECT_EQ(item.titleColor, platform::ui::WUColor::white());
        EXPECT_TRUE(item.interactiveTitle);
        auto& table = *picker->tableView();
        EXPECT_EQ(table.frame(), below) << "presented over the whole window";
        // Laid out again after something moved it, it goes back below the bar.
        table.setFrame(screen);
        // Marks the table explicitly, so the layout pass runs whether or not the frame change has
        // already asked for one.
        table.setNeedsLayout();
        table.layoutIfNeeded();
        EXPECT_EQ(table.frame(), below);

        ASSERT_TRUE(item.tapTitle());
        // Gives the dismissal time to finish; the presented controller is only expected to be gone
        // after that.
        driver_->advance(1);
        EXPECT_FALSE(list().presentedViewController()) << opening << ": Cancel closes it";
        EXPECT_EQ(list().displayMode(), 1);
    }
}

TEST_F(RingdialFriendListTest, TheListTheSetUpMessageAndAFriendsPage) {
    struct Case {
        int variant;
        std::vector<std::string> fixtures;
        int mode;
        std::string golden;
    };
    // The number at the end of a golden's name is the device variant, so each look needs one
    // picture per variant.
    const std::vector<Case> cases = {
        {0, {"sharing"}, 0, "ringdial-friends-0"},
        {1, {"sharing"}, 0, "ringdial-friends-1"},
        {0, {"sharing"}, 4, "ringdial-friends-workouts-0"},
        {1, {"sharing"}, 4, "ringdial-friends-workouts-1"},
        {0, {"sharing-inactive"}, 0, "ringdial-friends-setup-0"},
        {1, {"sharing-inactive"}, 0, "ringdial-friends-setup-1"},
    };
    for (const Case& c : cases) {
        // Set before the launch, so that the views are built and laid out for this screen from the
        // start.
        platform::ui::WUScreen::setDeviceVariant(c.variant);
        launchWith(c.fixtures);
        // Mode 0 is what a fresh root starts with, so nothing needs to be selected for it.
        if (c.mode != 0)
            list().sortPickerControllerDidSelectDisplayMode(c.mode);
        pages().setPage(1);
        pages().mainScrollView()->setContentOffset(
            {platform::ui::WUScreen::bounds().size.width, 0});
        // Lets running animations finish, so that the picture does not depend on the moment it is
        // taken.
        driver_->advance(2);
        shoot(c.golden);
        quit();
        freshRoot();
    }
    // A friend's page needs its own loop, because it is reached by a tap on Cleo's row once the
    // list is in front.
    for (int variant : {0, 1}) {
        platform::ui::WUScreen::setDeviceVariant(variant);
        launchWith({"sharing"});
        pages().setPage(1);
        pages().mainScrollView()->setContentOffset(
            {platform::ui::WUScreen::bounds().size.width, 0});
        list().tiledLayoutViewTappedCellAtIndexPath(*list().layoutView(), {1, rowOf("Cleo")});
        driver_->advance(2);
        shoot("ringdial-friend-" + std::to_string(variant));
        quit();
        freshRoot();
    }
}

TEST_F(RingdialFriendListTest, AFriendsPageTakesTheCrownAndDragsOnItComeToRestOnATile) {
    launchWith({"sharing"});
    showFriendsPage();
    auto* nav = list().navigationController();
    ASSERT_TRUE(nav);
    list().tiledLayoutViewTappedCellAtIndexPath(*list().layoutView(), {1, rowOf("Cleo")});
    auto page =
        std::dynamic_pointer_cast<RGFriendDetailViewController>(nav->viewControllers().back());
    ASSERT_TRUE(page);
    // The push has to be over before the new page can be asked whether it is first responder.
    driver_->advance(1);
    auto& view = *page->layoutView();
    EXPECT_TRUE(view.isFirstResponder()) << "the crown still scrolls the friends page";
    ASSERT_TRUE(driver_->rotateCrown(0.2));
    driver_->advance(2);
    EXPECT_GT(view.contentOffset().y, 0);
    // The list below must not have moved: a turn that scrolled both views would pass the check on
    // the page alone.
    EXPECT_EQ(list().layoutView()->contentOffset().y, 0);

    // Where a tile's top meets the view's, clamped to the content.
    std::set<double> tileTops;
    // Collects the positions where a drag may stop. Tiles near the end are clamped to the same
    // last offset and the set merges them, so count() gives 0 or 1.
    for (int section = 0; section < 3; ++section)
        for (int row = 0; row < page->tiledLayoutViewNumberOfTilesInSection(view, section); ++row)
            tileTops.insert(view.contentOffsetForIndexPath({section, row}, 0).y);
    const auto screen = platform::ui::WUScreen::bounds();
    // Drags start at nine tenths of the height and go up, so even the longest, 0.7, ends on the
    // screen at two tenths.
    const double x = screen.midX(), from = screen.size.height * 0.9;
    struct Drag {
        double fraction; // of the screen's height
        bool pastTheRings;
    };
    // The shortest drag must fall back to the top, while the two longer ones must come to rest
    // past it.
    for (const Drag d : {Drag{0.2, false}, Drag{0.35, true}, Drag{0.7, true}}) {
        // Back to the top each time, so that a drag does not start from where the previous one
        // stopped.
        view.setContentOffset({0, 0});
        ASSERT_TRUE(driver_->swipe({x, from}, {x, from - screen.size.height * d.fraction}));
        driver_->advance(2);
        const double rest = view.contentOffset().y;
        // Compares doubles exactly: the view must stop on the very offset it calculates for a
        // tile, not merely close to it.
        EXPECT_EQ(tileTops.count(rest), 1u) << d.fraction << ": rests at " << rest;
        EXPECT_EQ(rest > 0, d.pastTheRings) << d.fraction << ": rests at " << rest;
    }
}

TEST_F(RingdialFriendListTest, ScrollingToTheTopLeavesTheFriendsPageItOpened) {
    launchWith({"sharing"});
    showFriendsPage();
    auto* nav = list().navigationController();
    ASSERT_TRUE(nav);
    const size_t depth = nav->viewControllers().size();
    for (bool animated : {false, true}) {
        // Away from the top on purpose; from offset 0 the final check would hold even if nothing
        // scrolled.
        list().layoutView()->setContentOffset({0, 40});
        ASSERT_GT(list().layoutView()->contentOffset().y, 0);
        list().tiledLayoutViewTappedCellAtIndexPath(*list().layoutView(), {1, rowOf("Ben")});
        ASSERT_EQ(nav->viewControllers().size(), depth + 1);
        // One call must both pop the friend's page and bring the list below it back to the top,
        // and the pop must be animated just as the argument says.
        list().scrollToTopAnimated(animated);
        driver_->advance(2);
        EXPECT_EQ(nav->viewControllers().size(), depth) << animated;
        EXPECT_EQ(nav->lastTransitionAnimated(), animated);
        EXPECT_EQ(list().layoutView()->contentOffset().y, 0) << animated;
    }
}
