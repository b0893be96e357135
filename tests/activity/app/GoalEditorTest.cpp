/*
 * Exercises the editor for the daily Move goal in its two settings: presented over the activity
 * page to adjust a goal, or pushed onto the set-up stack to choose the first one. Tests open it
 * with a starting goal, change that by button, hold or crown, and then read the goal it shows, the
 * goal in the store and the usage counters. The wearer's energy unit and the device variant decide
 * limits, steps and sizes, so they are normally set before the editor opens. Confirming goes
 * through startWeeklyGoal(), whose effects differ between the two settings.
 */
#include "RingdialAppFixture.h"
#include "activity/app/QGVAdjustAcceptViewController.h"
#include "activity/app/RGGSButtonCell.h"
#include "activity/app/RGGSLabelCell.h"
#include "activity/app/WUButtonUtilities.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/stats/TYClient.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/WUTouch.h"
#include "platform/ui/ZUICStatusBarItem.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"
#include "platform/ui/fitness/VGUIMetricColors.h"
#include "tests/support/GoldenImage.h"

#include <cmath>

using namespace ringdial;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::WUScreen;

namespace {

VTQuantity kcal(double v) {
    return VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), v);
}
// The unit belongs to the quantity: kcal(400) and kJ(1673.6) are the same goal, at 4.184 kJ to the
// kilocalorie.
VTQuantity kJ(double v) {
    return VTQuantity::quantityWithUnit(VTUnit::kilojouleUnit(), v);
}

// launchOnPage() goes with open(true, ...) and launchInSetup() with open(false, ...), since the
// first presents over page() and the second pushes onto root().
class RingdialGoalEditorTest : public RingdialAppFixture {
protected:
    void launchOnPage() {
        load("walker");
        VGUISetHasPresentedRingExplanation();
        launch();
        ASSERT_TRUE(root().showingActivity());
    }
    // Unlike launchOnPage(), this leaves the ring explanation unmarked and loads a wearer who has
    // not been through set-up, so the app must stop at its first steps.
    void launchInSetup() {
        load("new-wearer");
        launch();
        ASSERT_TRUE(root().showingGettingStarted());
    }
    // Needs a launched app, whose unit manager it changes. Draining the main queue lets an editor
    // that is already open take up the new unit before the test reads it.
    void useKilojoules(bool on) {
        VGUISharedApplication().unitManager()->setUserActiveEnergyBurnedUnit(
            on ? VTUnit::kilojouleUnit() : VTUnit::kilocalorieUnit());
        drainMain();
    }
    // An editor over the page, or at the top of the set-up stack, starting from `goal`.
    std::shared_ptr<QGVAdjustAcceptViewController> open(bool adjustment,
                                                        std::optional<VTQuantity> goal) {
        auto editor = std::make_shared<QGVAdjustAcceptViewController>(adjustment);
        // The goal is handed over before the editor is shown, so its first layout already has the
        // right text to fit.
        editor->setWeeklyGoal(goal);
        if (adjustment)
            page().presentViewController(editor, false);
        else
            root().pushViewController(editor, false);
        // Lays out at once, so that frames and touch positions can be used without moving the
        // clock.
        app_->window().layoutIfNeeded();
        return editor;
    }
    // Does nothing to an editor that was pushed during set-up; those tests end with quit()
    // instead.
    void close() {
        if (page().presentedViewController())
            page().dismissViewControllerAnimated(false);
        drainMain();
    }
    // NAN stands for "no goal": it equals nothing and is near nothing, so an editor without a goal
    // fails a comparison and cannot pass for zero.
    static double shown(QGVAdjustAcceptViewController& e, const VTUnit& unit) {
        return e.weeklyGoal() ? e.weeklyGoal()->doubleValueForUnit(unit) : NAN;
    }
    // The handler writes into a local variable by reference, so this relies on the completion
    // having run by the time the fetch returns. An empty result means that no goal was delivered.
    std::optional<VTQuantity> storedGoal() {
        std::optional<VTQuantity> goal;
        delegate_->model()->weeklyGoalModel()->fetchMostRecentWeeklyGoalWithCompletion(
            [&](std::optional<VTQuantity> g) { goal = g; });
        return goal;
    }
    // A finger on the control for `seconds`, the clock moving a tenth at a time.
    void hold(platform::ui::WUControl& control, double seconds) {
        platform::ui::WUTouch t{centerInWindow(control), platform::ui::WUTouchPhase::Began,
                                &control};
        control.touchesBegan(t);
        // The half-step margin keeps the sum of tenths from adding or losing a pass through
        // rounding: 1.1 seconds gives exactly 11 steps, with the last one starting at about 1.0.
        for (double held = 0; held + 0.05 < seconds; held += 0.1)
            driver_->advance(0.1);
        t.phase = platform::ui::WUTouchPhase::Ended;
        control.touchesEnded(t);
    }
    // The driver taps in window coordinates. The offset is counted from the view's centre in its
    // own coordinates, so it may also point outside the view.
    Point centerInWindow(platform::ui::WUView& v, Point offset = {0, 0}) {
        const Rect b = v.bounds();
        return v.convertPointToView({b.midX() + offset.x, b.midY() + offset.y}, &app_->window());
    }
};

} // namespace

TEST_F(RingdialGoalEditorTest, TheConfirmationButtonDimsWhenDisabledAndTheCellsLayOutTheirText) {
    const auto& move = platform::ui::VGUIMetricColors::energyColors();
    for (int variant : {0, 1}) {
        WUScreen::setDeviceVariant(variant);
        auto button = WUButtonUtilities::buttonWithTitle("Start Moving");
        EXPECT_EQ(button->titleLabel().font.pointSize(), variant == 1 ? 17.5 : 15.5);
        button->setEnabled(false);
        EXPECT_FALSE(button->adjustsImageWhenDisabled) << "the dimmed image is dark enough";
        EXPECT_EQ(button->titleColorForState(platform::ui::WUControlStateDisabled),
                  move.buttonDisabledTextColor);
        // The button does not dim its image by itself, so the dimming has to be in the image. That
        // is why a pixel is read and not a property of the button.
        auto dimmed = button->backgroundImageForState(platform::ui::WUControlStateDisabled);
        ASSERT_TRUE(dimmed);
        EXPECT_NEAR(dimmed->colorAt(0, 0).alpha, 0.2, 0.01);
        EXPECT_EQ(button->titleColorForState(platform::ui::WUControlStateNormal),
                  platform::ui::WUColor::white());
    }

    RGGSLabelCell cell;
    cell.setFrame(platform::ui::makeRect(0, 0, 136, 60));
    cell.setText("Your weight helps work out the energy you burn.");
    ASSERT_TRUE(cell.label());
    // Clears the request for layout left by the first text; otherwise the check on repeating the
    // same text would see that old request.
    cell.layoutIfNeeded();
    // The label keeps 3 points free on the left and right: 136 - 2 × 3 = 130.
    EXPECT_EQ(cell.label()->frame(), platform::ui::makeRect(3, 0, 130, 60));
    // The same text again asks for no layout; another does.
    cell.setText(cell.text());
    EXPECT_FALSE(cell.needsLayout());
    cell.setText("Another line");
    EXPECT_TRUE(cell.needsLayout());
    cell.layoutIfNeeded();

    // One word too long for a line, followed by words that wrap, so both ways of breaking a line
    // count towards the height.
    cell.setText(std::string(120, 'w') + " words that wrap over several lines of the row");
    const double w = 140;
    const auto fitted = cell.label()->sizeThatFits({w - 6, 100000});
    const auto size = cell.labelSizeThatFitsWidth(w);
    // The cell measures its label 6 points narrower than itself, at 134 for a width of 140, and
    // adds 3 points to the height.
    EXPECT_EQ(size.height, fitted.height + 3);
    EXPECT_LE(size.width, w - 6);
    // Less width must not make the text shorter; the 1 leaves room for rounding.
    EXPECT_GT(fitted.height, cell.label()->sizeThatFits({w, 100000}).height - 1);

    RGGSButtonCell ok;
    ok.setFrame(platform::ui::makeRect(0, 0, 136, 44));
    ok.textLabel().setText("OK");
    ok.layoutIfNeeded();
    // The title is centred in the cell: 136 / 2 = 68 and 44 / 2 = 22.
    EXPECT_EQ(ok.textLabel().center(), (Point{68, 22}));
}

TEST_F(RingdialGoalEditorTest, ButtonsStepWithinTheLimitsOfTheWearersUnit) {
    launchOnPage();
    struct Case {
        std::string name;
        bool kilojoules;
        std::optional<double> start;
        std::string presses; // + or -
        double expected;
    };
    // The limits cap a step even where they are not on the grid: 9990 plus 10 stops at 9999. From
    // 235 one plus gives 250 and not 245, which fits rounding to 240 first and then adding 10.
    // Without a goal, either button starts at the lowest value, and an untouched goal keeps its
    // odd figure.
    const std::vector<Case> cases = {
        {"plus at the top", false, 9990, "+", 9999},
        {"plus past the top", false, 9990, "++", 9999},
        {"minus steps first", false, 15, "-", 10},
        {"minus at the bottom", false, 10, "-", 10},
        {"untouched", false, 235, "", 235},
        {"plus from off the grid", false, 235, "+", 250},
        {"no goal, plus", false, std::nullopt, "+", 10},
        {"no goal, minus", false, std::nullopt, "-", 10},
        {"other unit steps by 20", true, 1000, "+", 1020},
        {"other unit top", true, 39990, "+", 39999},
        {"other unit bottom", true, 30, "-", 20},
    };
    for (const Case& c : cases) {
        // Set before the editor opens, because the crown's bounds and the size of a step come from
        // the unit.
        useKilojoules(c.kilojoules);
        const VTUnit unit = c.kilojoules ? VTUnit::kilojouleUnit() : VTUnit::kilocalorieUnit();
        std::optional<VTQuantity> start;
        if (c.start)
            start = VTQuantity::quantityWithUnit(unit, *c.start);
        auto editor = open(true, start);
        auto& view = editor->adjustView();
        for (char p : c.presses) {
            p == '+' ? view.incrementEnergy() : view.decrementEnergy();
            // No touch is released here to end the repeat, so the button timer is stopped by hand;
            // a later advance of the clock could otherwise add steps.
            view.invalidateButtonTimer();
        }
        // Read in the unit the case started in; the tolerance covers conversion between units.
        EXPECT_NEAR(shown(*editor, unit), c.expected, 1e-9) << c.name;
        EXPECT_EQ(view.inputSequencer().start(), c.kilojoules ? 20 : 10) << c.name;
        EXPECT_EQ(view.inputSequencer().end(), c.kilojoules ? 39999 : 9999) << c.name;
        close();
    }
}

TEST_F(RingdialGoalEditorTest, HoldingRepeatsEveryHalfSecondAndTheTouchAreaReachesBeyond) {
    launchOnPage();
    auto editor = open(true, kcal(400));
    auto& plus = editor->adjustView().plusButton();
    hold(plus, 1.1);
    EXPECT_EQ(shown(*editor, VTUnit::kilocalorieUnit()), 430) << "at 0, 0.5 and 1.0 s";
    // Were the repeat still running, two more seconds would add four steps and show 470.
    driver_->advance(2);
    EXPECT_EQ(shown(*editor, VTUnit::kilocalorieUnit()), 430) << "the release ends the repeat";

    auto& minus = editor->adjustView().minusButton();
    const double half = editor->adjustView().goalButtonWidth() / 2;
    // Half the button's width plus 9 from its centre is 9 points past the edge, still within the
    // 10 points by which the touch area extends.
    ASSERT_TRUE(driver_->tap(centerInWindow(minus, {0, half + 9})));
    EXPECT_EQ(shown(*editor, VTUnit::kilocalorieUnit()), 420) << "9 pt below the button";
    // The result of the tap is not checked, as a touch out here may meet no control; what counts
    // is that the goal stays at 420.
    driver_->tap(centerInWindow(minus, {0, half + 11}));
    EXPECT_EQ(shown(*editor, VTUnit::kilocalorieUnit()), 420) << "11 pt below is outside";
    // The margin of 10 is inclusive and applies at the corner too, so the touch area is a
    // rectangle although the button is drawn round.
    EXPECT_TRUE(minus.pointInside({-10, -10}));
    EXPECT_FALSE(minus.pointInside({-10.5, 0}));
}

TEST_F(RingdialGoalEditorTest, TheCrownMovesFortyAPerTurnAndSettlesOnAStep) {
    launchOnPage();
    auto editor = open(true, kcal(400));
    driver_->advance(0.5);
    // Kept for the whole test: after the change of unit it is this same sequencer that must have
    // new bounds.
    auto& crown = editor->adjustView().inputSequencer();
    // Half a turn at 40 per turn adds 20 to the 400.
    ASSERT_TRUE(driver_->rotateCrown(0.5));
    EXPECT_EQ(shown(*editor, VTUnit::kilocalorieUnit()), 420);
    ASSERT_TRUE(driver_->rotateCrown(0.15)); // 426
    // 0.15 of a turn adds 6, to 426. The label already shows the nearest step, 430, while the
    // crown keeps the raw 426 until it comes to rest.
    EXPECT_EQ(shown(*editor, VTUnit::kilocalorieUnit()), 430);
    EXPECT_EQ(crown.offset(), 426);
    driver_->advance(0.3);
    EXPECT_TRUE(crown.isIdle());
    EXPECT_EQ(crown.offset(), 430) << "at rest on a step";
    // Far more than the whole range: 400 turns back would be -16000, and the goal stops at the
    // lower limit.
    ASSERT_TRUE(driver_->rotateCrown(-400));
    EXPECT_EQ(shown(*editor, VTUnit::kilocalorieUnit()), 10);

    // A change of unit bounds the crown anew and shows the goal in the new unit.
    editor->setWeeklyGoal(kcal(400));
    // Here the unit changes while the editor is open, unlike in the test of the buttons.
    useKilojoules(true);
    EXPECT_EQ(crown.start(), 20);
    EXPECT_EQ(crown.end(), 39999);
    EXPECT_NEAR(crown.offset(), 400 * 4.184, 1e-6);
    // 400 kcal is 1673.6 kJ. The crown holds that exact value, while the label rounds it to a
    // whole number and groups the thousands.
    EXPECT_EQ(editor->adjustView().weeklyGoalLabel().text, "1,674");
    EXPECT_EQ(editor->adjustView().energyLabel().text, "kilojoules");
    editor->adjustView().incrementEnergy();
    // The step starts from the grid again: 1673.6 is nearest to 1680, and 20 more gives 1700,
    // where simply adding 20 would give 1693.6.
    EXPECT_EQ(shown(*editor, VTUnit::kilojouleUnit()), 1700);
}

TEST_F(RingdialGoalEditorTest, TheGoalFontIsTheLargestCandidateThatFitsTheBox) {
    struct Case {
        int variant;
        double first, last, room;
    };
    // Ten sizes that shrink by a tenth each fit these figures: 50 × 0.9⁹ is 19.37 and 48 × 0.9⁹ is
    // 18.60. The last column is the width the number may take.
    for (const Case& c : std::vector<Case>{{0, 50, 19.37, 76}, {1, 48, 18.60, 86}}) {
        WUScreen::setDeviceVariant(c.variant);
        launchOnPage();
        auto editor = open(true, kcal(400));
        auto& view = editor->adjustView();
        const auto& fonts = view.valueLabelSizeFonts();
        ASSERT_EQ(fonts.size(), 10u) << c.variant;
        EXPECT_EQ(fonts.front().pointSize(), c.first);
        EXPECT_NEAR(fonts.back().pointSize(), c.last, 0.01);
        for (const auto& f : fonts)
            EXPECT_EQ(f, platform::ui::vu_dromelFontOfSize(f.pointSize(), true));

        // Measures with a label of its own, so the result does not depend on the frame or state of
        // the one in the editor.
        auto width = [](const std::string& text, const platform::ui::WUFont& f) {
            platform::ui::WULabel l;
            l.font = f;
            l.text = text;
            return l.sizeThatFits({-1, -1}).width;
        };
        // Three texts of different length, because a new length is what makes the editor choose a
        // font again.
        for (double goal : {10.0, 400.0, 9999.0}) {
            editor->setWeeklyGoal(kcal(goal));
            const auto& label = view.weeklyGoalLabel();
            // Finds the chosen font among the candidates; one that is not on the list leaves i at
            // the end and fails the assertion.
            size_t i = 0;
            while (i < fonts.size() && !(fonts[i] == label.font))
                ++i;
            ASSERT_LT(i, fonts.size()) << goal;
            EXPECT_LE(width(label.text, label.font), c.room) << goal;
            // The next larger candidate must be too wide, which makes the chosen one the largest
            // that fits. This relies on the list running from large to small; at index 0 there is
            // nothing larger to try.
            if (i > 0) {
                EXPECT_GT(width(label.text, fonts[i - 1]), c.room) << goal;
            }
        }
        // A text of the same length keeps the font it has.
        view.weeklyGoalLabel().font = fonts.back();
        // The smallest font serves as a marker: "9,999" and "8,888" are equally long, so it is
        // still there afterwards if no new fit was made.
        editor->setWeeklyGoal(kcal(8888));
        EXPECT_EQ(view.weeklyGoalLabel().font, fonts.back());
        quit();
        freshRoot();
    }
}

TEST_F(RingdialGoalEditorTest, TheEditorIsLaidOutFromTheHeaderDownInBothVariants) {
    struct Case {
        int variant;
        // b is the side of the round buttons, gap the space above them, confirmGap the space from
        // them to the confirm button, and energyRise how far the unit label's top lies above that
        // button's top.
        double b, gap, confirmGap, confirmHeight, energyRise;
    };
    for (const Case& c : std::vector<Case>{{0, 26, 15, 35, 37.5, 29}, {1, 30, 20, 44, 40, 37}}) {
        WUScreen::setDeviceVariant(c.variant);
        launchOnPage();
        for (bool adjustment : {false, true}) {
            // Does not use open(), which would push the set-up form onto the root; here both forms
            // are presented over the page and compared in the same place.
            auto editor = std::make_shared<QGVAdjustAcceptViewController>(adjustment);
            editor->setWeeklyGoal(kcal(400));
            page().presentViewController(editor, false);
            app_->window().layoutIfNeeded();
            auto& v = editor->adjustView();
            EXPECT_EQ(v.headerLabel().text,
                      adjustment ? "Change your daily Move goal" : "Here's your daily Move goal:");
            EXPECT_EQ(v.setGoalButton().currentTitle(), adjustment ? "Update" : "Start Moving");
            EXPECT_EQ(editor->zuic_applicationStatusBarItem().title,
                      adjustment ? "Cancel" : "Move Goal");
            const Rect sb = v.scrollView().bounds();
            const double W = sb.size.width;
            // The header's height depends on its text, so positions below it are calculated from
            // its actual bottom edge. In variant 0 the confirm button starts at t + 26 + 35 = t +
            // 61 and the unit label at t + 32, 6 points below the round buttons.
            const double t = v.headerLabel().frame().maxY() + c.gap;
            EXPECT_EQ(v.headerLabel().frame().origin, sb.origin);
            EXPECT_EQ(v.minusButton().frame(), platform::ui::makeRect(1, t, c.b, c.b));
            EXPECT_EQ(v.plusButton().frame(), platform::ui::makeRect(W - c.b - 1, t, c.b, c.b));
            EXPECT_EQ(v.weeklyGoalLabel().center(), (Point{W / 2, t + c.b / 2}));
            // The label runs from b to W - b, and so reaches 1 point under the button on each
            // side, as those are set in by 1.
            EXPECT_EQ(v.weeklyGoalLabel().bounds().size.width, W - 2 * c.b);
            const Rect confirm = v.setGoalButton().frame();
            EXPECT_EQ(confirm,
                      platform::ui::makeRect(1, t + c.b + c.confirmGap, W - 2, c.confirmHeight));
            EXPECT_EQ(v.energyLabel().frame().origin.y, confirm.origin.y - c.energyRise);
            EXPECT_EQ(v.scrollView().contentSize.height, confirm.maxY() + 1);
            // A radius of half the side makes the square button a circle.
            EXPECT_EQ(v.minusButton().layer().cornerRadius, c.b / 2);
            page().dismissViewControllerAnimated(false);
        }
        quit();
        freshRoot();
    }
}

TEST_F(RingdialGoalEditorTest, ConfirmingInSetupSavesANonZeroGoalAndEndsSetup) {
    struct Case {
        std::string name;
        bool kilojoules;
        std::optional<VTQuantity> start;
        std::string presses;
        // In kilocalories for every case, including the one entered in kilojoules.
        double savedKcal;
    };
    // A missing or zero goal is saved as the lowest value of the wearer's unit: 10 kcal, or 20 kJ,
    // which is about 4.78 kcal. A goal of 5 is below that limit but is kept, because it is not
    // zero and was not touched.
    const std::vector<Case> cases = {
        {"recommended", false, kcal(430), "", 430},
        {"moved", false, kcal(430), "+", 440},
        {"off the grid, untouched", false, kcal(5), "", 5},
        {"no goal", false, std::nullopt, "", 10},
        {"zero", false, kcal(0), "", 10},
        {"zero, other unit", true, kJ(0), "", 20 / 4.184},
    };
    for (const Case& c : cases) {
        launchInSetup();
        // After the launch, since the unit manager belongs to the running app, and before the
        // editor opens.
        useKilojoules(c.kilojoules);
        // Both statistics are read before confirming, because the checks below look at how much
        // they grow.
        const auto initial =
            TYClientCopyValuesForDistributionKey("com.velbin.ringkeeper.calorieGoal.initialValue");
        const auto complete = TYClientCopyValueForScalarKey("com.velbin.ringkeeper.setup.complete");
        auto editor = open(false, c.start);
        for (char p : c.presses) {
            p == '+' ? editor->adjustView().incrementEnergy()
                     : editor->adjustView().decrementEnergy();
            editor->adjustView().invalidateButtonTimer();
        }
        // The action behind the confirm button, called directly. In set-up it saves the goal,
        // records it as the initial value and leaves for the activity pages.
        editor->adjustView().startWeeklyGoal();
        auto goal = storedGoal();
        ASSERT_TRUE(goal) << c.name;
        EXPECT_NEAR(goal->doubleValueForUnit(VTUnit::kilocalorieUnit()), c.savedKcal, 1e-9)
            << c.name;
        auto pushed =
            TYClientCopyValuesForDistributionKey("com.velbin.ringkeeper.calorieGoal.initialValue");
        // One confirmation must add one value, so the size is checked before the last entry is
        // read.
        ASSERT_EQ(pushed.size(), initial.size() + 1) << c.name;
        EXPECT_NEAR(pushed.back(), c.savedKcal, 1e-9) << c.name;
        EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.ringkeeper.setup.complete"),
                  complete + 1);
        EXPECT_TRUE(delegate_->goalChangeIsUserInitiated());
        EXPECT_TRUE(root().showingActivity()) << c.name;
        // A first goal is not an adjustment, so this count is expected to be zero and not merely
        // unchanged.
        EXPECT_EQ(TYClientCopyValueForScalarKey(
                      "com.velbin.ringkeeper.calorieGoal.manualAdjustmentCount"),
                  0);
        quit();
        freshRoot();
    }
}

TEST_F(RingdialGoalEditorTest, ConfirmingAnAdjustmentCountsTheChangeAndDismisses) {
    struct Case {
        std::string name;
        std::optional<VTQuantity> start;
        std::string presses;
        std::optional<double> savedKcal; // none: the stored 400 stays
        int up, down;
    };
    // Up and down compare the final goal with the one the editor started from, not the presses:
    // two minuses count as one down, and plus then minus as neither. Without a starting goal there
    // is nothing to compare, so even the plus counts as neither. A goal of 12000 is above the
    // limit but is saved as it is when untouched.
    const std::vector<Case> cases = {
        {"up", kcal(400), "+", 410, 1, 0},
        {"down", kcal(400), "--", 380, 0, 1},
        {"unchanged", kcal(400), "", 400, 0, 0},
        {"back where it was", kcal(400), "+-", 400, 0, 0},
        {"off the limits, untouched", kcal(12000), "", 12000, 0, 0},
        {"no goal to start from", std::nullopt, "", std::nullopt, 0, 0},
        {"no goal, then plus", std::nullopt, "+", 10, 0, 0},
    };
    launchOnPage();
    for (const Case& c : cases) {
        // Puts the store back to 400 for each case, as they share one launch. The case that saves
        // nothing needs it: the one before it has just stored 12000.
        delegate_->model()->weeklyGoalModel()->saveNewWeeklyGoal(kcal(400),
                                                                 platform::Clock::wallNow());
        const std::string base = "com.velbin.ringkeeper.calorieGoal.";
        const auto values = TYClientCopyValuesForDistributionKey(base + "manuallyAdjustedValue");
        const auto count = TYClientCopyValueForScalarKey(base + "manualAdjustmentCount");
        const auto up = TYClientCopyValueForScalarKey(base + "manualAdjustmentUp");
        const auto down = TYClientCopyValueForScalarKey(base + "manualAdjustmentDown");
        auto editor = open(true, c.start);
        for (char p : c.presses) {
            p == '+' ? editor->adjustView().incrementEnergy()
                     : editor->adjustView().decrementEnergy();
            editor->adjustView().invalidateButtonTimer();
        }
        editor->adjustView().startWeeklyGoal();
        // The editor is dismissed with an animation, which must be over before the page can have
        // nothing presented.
        driver_->advance(1);
        EXPECT_FALSE(page().presentedViewController()) << c.name;
        auto goal = storedGoal();
        ASSERT_TRUE(goal) << c.name;
        EXPECT_EQ(goal->doubleValueForUnit(VTUnit::kilocalorieUnit()), c.savedKcal.value_or(400))
            << c.name;
        auto pushed = TYClientCopyValuesForDistributionKey(base + "manuallyAdjustedValue");
        ASSERT_EQ(pushed.size(), values.size() + 1) << c.name;
        // When there is no goal to save, the store keeps its 400 but the statistic still receives
        // a value, 0.
        EXPECT_EQ(pushed.back(), c.savedKcal.value_or(0)) << c.name;
        // Goes up with each confirmation, even if the goal stayed the same; only the two direction
        // counters depend on the change.
        EXPECT_EQ(TYClientCopyValueForScalarKey(base + "manualAdjustmentCount"), count + 1);
        EXPECT_EQ(TYClientCopyValueForScalarKey(base + "manualAdjustmentUp"), up + c.up) << c.name;
        EXPECT_EQ(TYClientCopyValueForScalarKey(base + "manualAdjustmentDown"), down + c.down)
            << c.name;
    }
    // After all these confirmations set-up has still not been reported as complete, which sets
    // this path apart from the one in set-up.
    EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.ringkeeper.setup.complete"), 0);
}

TEST_F(RingdialGoalEditorTest, TheMenuOpensTheEditorWhoseStatusBarTitleCancels) {
    launchOnPage();
    ASSERT_TRUE(driver_->forcePress(1));
    // No menu item is tapped here: the press itself must lead to a presented controller, and
    // settle() waits until there is one.
    ASSERT_TRUE(settle([&] { return page().presentedViewController() != nullptr; }));
    driver_->advance(1);
    auto editor =
        std::dynamic_pointer_cast<QGVAdjustAcceptViewController>(page().presentedViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->zuic_applicationStatusBarItem().interactiveTitle);
    // Index 1 is the plus button, as the rise from 400 to 410 shows.
    ASSERT_TRUE(driver_->tap("QGVAdjustAcceptView/QGVAdjustAcceptAdjustableButton[1]"));
    EXPECT_EQ(shown(*editor, VTUnit::kilocalorieUnit()), 410);
    ASSERT_TRUE(editor->zuic_applicationStatusBarItem().tapTitle());
    driver_->advance(1);
    EXPECT_FALSE(page().presentedViewController());
    // The editor showed 410 a moment ago, so the 400 in the store proves that a change stays in
    // the editor until it is confirmed.
    EXPECT_EQ(storedGoal()->doubleValueForUnit(VTUnit::kilocalorieUnit()), 400)
        << "a cancel saves nothing";
}

TEST_F(RingdialGoalEditorTest, TheEditorInSetupAndInAnAdjustment) {
    for (int variant : {0, 1}) {
        for (bool adjustment : {false, true}) {
            // Set before either launch, so that the whole app is built for this variant.
            WUScreen::setDeviceVariant(variant);
            if (adjustment)
                launchOnPage();
            else
                launchInSetup();
            // The goal is part of the picture, so changing either number means new golden images.
            open(adjustment, kcal(adjustment ? 400 : 430));
            driver_->advance(1);
            // Gives names such as "ringdial-goal-adjust-0", one for each pairing of setting and
            // variant.
            const std::string name = std::string("ringdial-goal-") +
                                     (adjustment ? "adjust-" : "setup-") + std::to_string(variant);
            const std::string path = ::testing::TempDir() + "/" + name + ".png";
            ASSERT_TRUE(driver_->renderPNG(path));
            auto image = platform::ui::WUImage::fromPNG(path, 2);
            ASSERT_TRUE(image);
            EXPECT_TRUE(testsupport::matchesGolden(*image, name));
            quit();
            freshRoot();
        }
    }
}
