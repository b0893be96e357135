/*
 * Drives the app's set-up as far as the activity level screen and checks its titles, its layout
 * and its hand-over to the editor. showLevels() walks there through the introduction and the form,
 * and the tests that need the running app start from it. The tests of button height and alignment
 * build a bare QGVActivityLevelView instead, so that each case can choose its width, device
 * variant or layout direction. Variant and direction are static settings, made before the view
 * under test is created.
 */
#include "RingdialAppFixture.h"
#include "activity/app/QGVActivityLevelViewController.h"
#include "activity/app/QGVAdjustAcceptViewController.h"
#include "activity/app/RGGSMetricsTableViewController.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WUScreen.h"
#include "tests/support/GoldenImage.h"

using namespace ringdial;
using platform::ui::Rect;
using platform::ui::WUControlContentHorizontalAlignment;
using platform::ui::WULayoutDirection;
using platform::ui::WUScreen;
using platform::ui::WUView;
using Height = QGVActivityLevelView::ButtonHeight;

namespace {

VTQuantity kcal(double v) {
    return VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), v);
}

// A new wearer's set-up, through the introduction and the form to the levels.
class RingdialLevelChooserTest : public RingdialAppFixture {
protected:
    // Returns null when the form or the level screen is not where it is expected, so callers
    // assert on the result before using it. A fatal gtest assertion cannot be used in a function
    // that returns a value, hence the EXPECT followed by a plain return.
    std::shared_ptr<QGVActivityLevelViewController> showLevels() {
        load("new-wearer");
        launch();
        EXPECT_TRUE(root().showingGettingStarted());
        tapGetStarted();
        auto form =
            std::dynamic_pointer_cast<RGGSMetricsTableViewController>(root().viewControllers()[1]);
        EXPECT_TRUE(form);
        if (!form)
            return nullptr;
        skipAllAndContinue(*form);
        app_->window().layoutIfNeeded();
        return std::dynamic_pointer_cast<QGVActivityLevelViewController>(
            root().viewControllers().back());
    }
    static std::string titleOf(platform::ui::WUButton& b) {
        auto title = b.attributedTitleForState(platform::ui::WUControlStateNormal);
        return title ? title->string() : "";
    }
};

TEST_F(RingdialLevelChooserTest, ALevelPushesTheEditorWithItsEnergy) {
    auto levels = showLevels();
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->title, "Activity");
    ASSERT_EQ(levels->activityLevels().size(), 3u);
    auto& button = *levels->levelView()->buttons()[1];
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test; the energy after the line break is left open.
    EXPECT_EQ(titleOf(button).rfind("Moderately\n", 0), 0u);
    ASSERT_TRUE(driver_->tap(button.convertPointToView(
        {button.bounds().size.width / 2, button.bounds().size.height / 2}, nullptr)));
    auto editor =
        std::dynamic_pointer_cast<QGVAdjustAcceptViewController>(root().viewControllers().back());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(root().lastTransitionAnimated());
    ASSERT_TRUE(editor->weeklyGoal());
    // Compared exactly: the level must reach the editor as it stands, not rounded to the figure in
    // the title.
    EXPECT_EQ(editor->weeklyGoal()->doubleValueForUnit(VTUnit::kilocalorieUnit()),
              levels->activityLevels()[1].doubleValueForUnit(VTUnit::kilocalorieUnit()));
}

TEST_F(RingdialLevelChooserTest, LevelsSetAfterLoadingReplaceTheTitles) {
    auto levels = showLevels();
    ASSERT_TRUE(levels);
    levels->setActivityLevels({kcal(111), kcal(222), kcal(333)});
    const auto& buttons = levels->levelView()->buttons();
    const std::string energy =
        VGUISharedApplication().formattingManager()->localizedStringWithActiveEnergy(kcal(222), 3);
    EXPECT_EQ(titleOf(*buttons[1]), "Moderately\n" + energy);
    EXPECT_EQ(levels->levelView()->activityLevels().size(), 3u);
    // Set before the view is made, they are applied when it is.
    auto early = std::make_shared<QGVActivityLevelViewController>();
    early->setActivityLevels({kcal(111), kcal(222), kcal(333)});
    // Shows that the setter did not create the view itself; otherwise the late application below
    // would not be tested.
    EXPECT_FALSE(early->isViewLoaded());
    early->view();
    EXPECT_EQ(titleOf(*early->levelView()->buttons()[1]), "Moderately\n" + energy);
}

// The screen's own width keeps the normal height, and a width of 60 brings on the bigger one. In
// both variants the bigger height is 1.2 times the normal: 45 becomes 54, and 51.5 becomes 61.8.
TEST_F(RingdialLevelChooserTest, ButtonsGrowOnlyWhenATitleDoesNotMeasureLikeTheProbe) {
    struct Case {
        int variant;
        double width; // 0: the screen's
        Height decided;
        double height;
    };
    for (const Case& c : std::vector<Case>{{0, 0, Height::Normal, 45},
                                           {1, 0, Height::Normal, 51.5},
                                           {0, 60, Height::Bigger, 54},
                                           {1, 60, Height::Bigger, 61.8}}) {
        SCOPED_TRACE(testing::Message() << c.variant << " " << c.width);
        WUScreen::setDeviceVariant(c.variant);
        const double width = c.width > 0 ? c.width : WUScreen::bounds().size.width;
        QGVActivityLevelView view(Rect{{0, 0}, {width, WUScreen::bounds().size.height}});
        view.setActivityLevels({kcal(250), kcal(400), kcal(620)});
        // Setting the levels decides nothing yet; the choice falls in the layout pass.
        EXPECT_EQ(view.needBiggerButtons(), Height::Undecided);
        view.layoutIfNeeded();
        EXPECT_EQ(view.needBiggerButtons(), c.decided);
        for (const auto& b : view.buttons())
            EXPECT_DOUBLE_EQ(b->frame().size.height, c.height);
        // Kept for the view's life, whatever the levels later.
        view.setActivityLevels({kcal(1), kcal(2), kcal(3)});
        // Asks for a real second pass, so that the decision has a chance to change and is seen not
        // to.
        view.setNeedsLayout();
        view.layoutIfNeeded();
        EXPECT_EQ(view.needBiggerButtons(), c.decided);
        const double m = c.variant == 1 ? 4.5 : 4;
        EXPECT_DOUBLE_EQ(view.buttons()[0]->frame().minY(), view.promptLabel().frame().maxY() + 4);
        // Two steps of gap plus height lie between the first and third buttons. Variant 0 at
        // normal height gives 2 * (4 + 45) = 98, variant 1 at the bigger height 2 * (4.5 + 61.8) =
        // 132.6.
        EXPECT_DOUBLE_EQ(view.buttons()[2]->frame().minY(),
                         view.buttons()[0]->frame().minY() + 2 * (m + c.height));
        EXPECT_DOUBLE_EQ(view.contentSize.height, view.buttons()[2]->frame().maxY() + m);
    }
}

TEST_F(RingdialLevelChooserTest, ButtonTextKeepsToTheLeadingSideWithFourPointInsets) {
    struct Case {
        WULayoutDirection direction;
        WUControlContentHorizontalAlignment alignment;
    };
    for (const Case& c : std::vector<Case>{
             {WULayoutDirection::LeftToRight, WUControlContentHorizontalAlignment::Left},
             {WULayoutDirection::RightToLeft, WUControlContentHorizontalAlignment::Right}}) {
        WUView::setUserInterfaceLayoutDirection(c.direction);
        QGVActivityLevelView view(WUScreen::bounds());
        for (const auto& b : view.buttons()) {
            EXPECT_EQ(b->contentHorizontalAlignment, c.alignment);
            EXPECT_EQ(b->contentEdgeInsets, (platform::ui::WUEdgeInsets{0, 4, 0, 4}));
            EXPECT_EQ(b->layer().cornerRadius, 6);
        }
    }
}

TEST_F(RingdialLevelChooserTest, Goldens) {
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        WUScreen::setDeviceVariant(variant);
        auto levels = showLevels();
        ASSERT_TRUE(levels);
        const std::string name = "ringdial-levels-" + std::to_string(variant);
        const std::string path = ::testing::TempDir() + "/" + name + ".png";
        ASSERT_TRUE(driver_->renderPNG(path));
        auto image = platform::ui::WUImage::fromPNG(path, 2);
        ASSERT_TRUE(image);
        EXPECT_TRUE(testsupport::matchesGolden(*image, name));
        // The next round expects the introduction again, so the app is ended and the root renewed
        // before showLevels() loads and launches once more.
        quit();
        freshRoot();
    }
}

} // namespace
