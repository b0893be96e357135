/*
 * Builds a window around a navigation controller, changes what it shows by push, pop, present and
 * dismiss, and compares the life-cycle calls with a fixed order. The controllers of a test write
 * to one shared log, so the order between two controllers shows as well as the order within one.
 * Each check follows its call directly, with no run loop, so the transitions and their completions
 * must finish before the call returns, even when animated. The last test taps the status bar title
 * and counts what reaches the notification center.
 */
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUWindow.h"
#include "platform/ui/ZUICNavigationController.h"
#include "platform/ui/ZUICStatusBarItem.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

using Log = std::vector<std::string>;

// Writes each life-cycle call as "name:event".
class Recorder : public WUViewController {
public:
    // The log is borrowed, so it must outlive the recorder.
    Recorder(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
    void viewDidLoad() override { add("load"); }
    void viewWillAppear(bool) override { add("willAppear"); }
    void viewDidAppear(bool) override { add("didAppear"); }
    void viewWillDisappear(bool) override { add("willDisappear"); }
    void viewDidDisappear(bool) override { add("didDisappear"); }
    void didMoveToParentViewController(WUViewController* p) override {
        add(p ? "didMoveIn" : "didMoveOut");
    }

private:
    void add(const char* what) { log_->push_back(name_ + ":" + what); }
    std::string name_;
    Log* log_;
};

// The log is declared before the controllers because `root` takes its address, and members are
// destroyed in reverse order: the log is still there while the controllers go.
struct Stack {
    Log log;
    std::shared_ptr<WUWindow> window = std::make_shared<WUWindow>(makeRect(0, 0, 136, 170));
    std::shared_ptr<Recorder> root = std::make_shared<Recorder>("root", &log);
    std::shared_ptr<ZUICNavigationController> nav =
        std::make_shared<ZUICNavigationController>(root);

    Stack() {
        window->setRootViewController(nav);
        // Drops whatever installing the root wrote, so a test's expected list starts with its own
        // first action.
        log.clear();
    }
};

} // namespace

TEST(Navigation, PushAndPopTellBothControllersInOrder) {
    Stack s;
    auto detail = std::make_shared<Recorder>("detail", &s.log);
    s.nav->pushViewController(detail, true);
    // Both "will" calls come before either "did" call, the leaving controller goes first in each
    // pair, and the parent is reported last.
    EXPECT_EQ(s.log, (Log{"detail:load", "root:willDisappear", "detail:willAppear",
                          "root:didDisappear", "detail:didAppear", "detail:didMoveIn"}));
    EXPECT_EQ(s.nav->topViewController(), detail.get());
    EXPECT_EQ(detail->navigationController(), s.nav.get());
    EXPECT_TRUE(detail->view()->isDescendantOf(s.window.get()));
    EXPECT_TRUE(s.nav->lastTransitionAnimated());
    s.log.clear();
    EXPECT_EQ(s.nav->popViewControllerAnimated(false), detail);
    EXPECT_EQ(s.log, (Log{"detail:willDisappear", "root:willAppear", "detail:didDisappear",
                          "root:didAppear", "detail:didMoveOut"}));
    EXPECT_FALSE(detail->view()->superview());
    EXPECT_FALSE(s.nav->lastTransitionAnimated());
    EXPECT_EQ(s.nav->popViewControllerAnimated(false), nullptr); // the root stays
}

TEST(Navigation, PresentAndDismissCoverTheWholeScreen) {
    Stack s;
    auto sheet = std::make_shared<Recorder>("sheet", &s.log);
    int completions = 0;
    s.root->presentViewController(sheet, true, [&] { ++completions; });
    EXPECT_EQ(s.log, (Log{"sheet:load", "root:willDisappear", "sheet:willAppear",
                          "root:didDisappear", "sheet:didAppear"}));
    EXPECT_EQ(sheet->view()->frame(), s.window->bounds());
    EXPECT_EQ(s.nav->visibleViewController(), sheet.get());
    s.log.clear();
    bool dismissingSeen = false;
    // By the time the completion runs, the link to the presenter must already be cut; the flag
    // records what the completion itself saw.
    sheet->dismissViewControllerAnimated(true, [&] {
        ++completions;
        dismissingSeen = !sheet->presentingViewController();
    });
    EXPECT_EQ(s.log, (Log{"sheet:willDisappear", "root:willAppear", "sheet:didDisappear",
                          "root:didAppear"}));
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(dismissingSeen);
    EXPECT_FALSE(s.root->presentedViewController());
}

TEST(Navigation, StatusBarTapPostsOnlyForAnInteractiveTitle) {
    Stack s;
    int taps = 0;
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    // The default center outlives this test and the observer holds `taps` by reference, so it has
    // to be removed before the test returns.
    const auto token =
        center.addObserver(ZUICStatusBarTitleTappedNotification, [&](const auto&) { ++taps; });
    auto& item = s.root->zuic_applicationStatusBarItem();
    item.title = "Activity";
    // A title alone is not enough. This refused tap must post nothing either, which is why the
    // final count is 1 and not 2.
    EXPECT_FALSE(item.tapTitle());
    item.interactiveTitle = true;
    EXPECT_TRUE(item.tapTitle());
    center.removeObserver(token);
    EXPECT_EQ(taps, 1);
}
