/*
 * Tests the metrics form of the set-up, from single rows to the whole way from the introduction to
 * the activity pages. The form opens a picker for the selected row, receives the picker's value or
 * skip through its setters, and enables Continue once all five metrics are answered. Some tests
 * call those setters on a form of their own, while others launch the app and go through the real
 * pickers. The last two walk the complete set-up, once by sending events to the controls and once
 * by a script of taps, swipes and crown turns.
 */
#include "RingdialAppFixture.h"
#include "activity/app/QGVActivityLevelViewController.h"
#include "activity/app/QGVAdjustAcceptView.h"
#include "activity/app/QGVAdjustAcceptViewController.h"
#include "activity/app/RGGSMenuButtonCell.h"
#include "activity/app/RGGSMetricsTableViewController.h"
#include "activity/app/RGGSSetBirthdayViewController.h"
#include "activity/app/RGGSSetGoalButtonCell.h"
#include "activity/app/RGGSSetMetricTableViewController.h"
#include "platform/app/UIScript.h"
#include "platform/foundation/JXLocale.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/toolkit/ZUICAlertSheetController.h"
#include "tests/support/GoldenImage.h"

#include <filesystem>

using namespace ringdial;
using Form = RGGSMetricsTableViewController;

// As tools/watch/demo's Ringdial step has it. The animation's steps follow one another, so
// the clock moves a second at a time; every metric is skipped, the wheelchair explanation
// acknowledged with the sheet's button at the foot of the screen.
const char* const kSetUpScript =
    "wait 1\nwait 1\nwait 1\nwait 1\nshot intro-0\n"
    "swipe 120 85 10 85\nwait 1\nswipe 120 85 10 85\nwait 1\n"
    "swipe 120 85 10 85\nwait 1\nswipe 120 85 10 85\nwait 1\nshot intro-4\n"
    "tap RGGSGettingStartedSummaryView/WUButton\nwait 1\nshot metrics\n"
    "tap RGGSMenuButtonCell[0]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
    "tap RGGSMenuButtonCell[1]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
    "crown 2\nwait 1\n"
    "tap RGGSMenuButtonCell[2]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
    "tap RGGSMenuButtonCell[3]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
    "tap RGGSMenuButtonCell[4]\nwait 1\ntap 68 146\nwait 1\n"
    "tap RGGSButtonCell[1]\nwait 1\n"
    "crown 8\nwait 1\ntap RGGSSetGoalButtonCell/WUButton\nwait 1\nshot levels\n"
    "tap QGVActivityLevelView/WUButton[1]\nwait 1\nshot editor\n"
    "tap QGVAdjustAcceptView/WUButton\nwait 2\nshot rings\n";

namespace {

VTQuantity kg(double v) {
    return VTQuantity::quantityWithUnit(VTUnit::kilogramUnit(), v);
}

// The form as set-up shows it to a new wearer.
class RingdialMetricsFormTest : public RingdialAppFixture {
protected:
    // The locale goes back before the base fixture takes the app down; tests here change it
    // freely.
    void TearDown() override {
        platform::JXLocale::setCurrentLocaleIdentifier(locale_);
        RingdialAppFixture::TearDown();
    }
    // Gives null if the top controller is not the form, so callers assert on the result.
    std::shared_ptr<Form> showForm() {
        load("new-wearer");
        launch();
        EXPECT_TRUE(root().showingGettingStarted());
        tapGetStarted();
        app_->window().layoutIfNeeded();
        auto form = std::dynamic_pointer_cast<Form>(root().viewControllers().back());
        if (form)
            showAllRows(*form);
        return form;
    }
    // A table tall enough that every row is on screen.
    static void showAllRows(Form& form) {
        auto& table = *form.tableView();
        table.setFrame(platform::ui::Rect{{0, 0}, {table.bounds().size.width, 1000}});
        // The cells are made in a layout pass, so the new height has to be laid out before a test
        // asks for a row's cell.
        table.layoutIfNeeded();
    }
    // A missing button cell reads as disabled too. A test that relies on false therefore has to
    // check separately that the cell exists.
    static bool continueEnabled(Form& form) {
        auto* cell = form.submitButtonCell();
        return cell && cell->setGoalButton()->isEnabled();
    }
    std::shared_ptr<VGActivitySettingsController> settings() {
        return std::make_shared<VGActivitySettingsController>(std::make_shared<VTHealthStore>());
    }
    // The assertions end only this helper, so a test goes on after a failed picture. The name
    // serves both for the file in the temporary directory and for the golden.
    void shoot(const std::string& name) {
        const std::string path = ::testing::TempDir() + "/" + name + ".png";
        ASSERT_TRUE(driver_->renderPNG(path));
        auto image = platform::ui::WUImage::fromPNG(path, 2);
        ASSERT_TRUE(image);
        EXPECT_TRUE(testsupport::matchesGolden(*image, name));
    }
    // Initialised when the fixture is constructed, before a test can change the locale.
    std::string locale_ = platform::JXLocale::currentLocaleIdentifier();
};

TEST_F(RingdialMetricsFormTest, ContinueWaitsForEveryMetricSetOrSkipped) {
    auto form = showForm();
    ASSERT_TRUE(form);
    EXPECT_FALSE(continueEnabled(*form));
    for (int row = 0; row < 5; ++row)
        ASSERT_TRUE(form->metricCell(row)) << row;
    ASSERT_TRUE(form->submitButtonCell());
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(form->metricCell(row)->valueLabel().text, "SET") << row;
    // An unset or empty value is the skip a picker would hand on, and it counts as an answer: the
    // row then reads "Skip" and isSet() is true. Four answers leave Continue off; the fifth turns
    // it on.
    form->setBiologicalSex(VTBiologicalSexNotSet);
    form->setBirthday(std::nullopt);
    form->setWeight(std::nullopt);
    form->setHeight(std::nullopt);
    EXPECT_FALSE(continueEnabled(*form));
    form->setWheelchairUse(VTWheelchairUseNotSet);
    EXPECT_TRUE(continueEnabled(*form));
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(form->metricCell(row)->valueLabel().text, "Skip") << row;
        EXPECT_TRUE(form->metricCell(row)->isSet()) << row;
    }
}

TEST_F(RingdialMetricsFormTest, FiveKnownValuesEnableContinueAtOnce) {
    auto known = settings();
    known->setBiologicalSex(VTBiologicalSexFemale);
    // Time zero is a date like any other here, not a sign for a missing one.
    known->setDateOfBirth(std::chrono::system_clock::from_time_t(0));
    known->setWeight(kg(60));
    known->setHeight(VTQuantity::quantityWithUnit(*VTUnit::meterUnitWithMetricPrefix(5), 170));
    known->setWheelchairUse(VTWheelchairUseNo);
    auto form = std::make_shared<Form>(known);
    // Known from construction on, before the form has a view.
    EXPECT_TRUE(form->haveAllData());
    // No window holds this form, so its view gets the screen's size by hand before the rows are
    // laid out.
    form->view()->setFrame(platform::ui::WUScreen::bounds());
    showAllRows(*form);
    EXPECT_TRUE(continueEnabled(*form));
    EXPECT_EQ(form->metricCell(Form::SexRow)->valueLabel().text, "Female");
    // Four of five leave it off.
    auto partial = settings();
    partial->setWeight(kg(60));
    EXPECT_FALSE(std::make_shared<Form>(partial)->haveAllData());
}

TEST_F(RingdialMetricsFormTest, WeightReadsInTheRegionsUnitRoundedToWholePounds) {
    struct Case {
        std::string locale;
        double number; // as handed to the formatter
        std::string unit;
    };
    // 70.4 kg is about 155.2 lb and shows as 155, since pounds are rounded to whole numbers.
    // Kilograms keep 70.4, and stones go to the formatter unrounded, as about 11.09. The expected
    // text is built with the app's own formatter, so only number and unit are fixed here.
    for (const Case& c : std::vector<Case>{
             {"en_US", 155, "lb"}, {"de_DE", 70.4, "kg"}, {"en_GB", 70.4 / 6.35029318, "st"}}) {
        platform::JXLocale::setCurrentLocaleIdentifier(c.locale);
        // The form is made after the locale is set, and its weight text stays empty until a weight
        // arrives.
        auto form = std::make_shared<Form>(settings());
        EXPECT_FALSE(form->displayText(Form::WeightRow)) << "not loaded: SET";
        form->setWeight(kg(70.4));
        EXPECT_EQ(form->displayText(Form::WeightRow),
                  VGUIFormattingManager::stringWithNumber(c.number, 1) + " " + c.unit)
            << c.locale;
    }
}

TEST_F(RingdialMetricsFormTest, ATwoLineTitleMakesATallerRow) {
    const double W = platform::ui::WUScreen::bounds().size.width;
    // A one-line title has the exact base height. The long title only has to exceed it, because
    // how much it grows depends on the text's measurements.
    EXPECT_EQ(RGGSMenuButtonCell::preferredHeightForTitle("Sex", W, true), 41.5);
    EXPECT_GT(
        RGGSMenuButtonCell::preferredHeightForTitle("Wheelchair use for all of the day", W, true),
        41.5);
}

TEST_F(RingdialMetricsFormTest, OneLabelPerRowWhenTitleAndValueDoNotFit) {
    RGGSMenuButtonCell cell;
    cell.setTitle("Sex");
    // With this off, the title shows only until there is a value, which then takes its place at
    // the leading edge.
    cell.setShowBothLabels(false);
    cell.setFrame(platform::ui::Rect{{0, 0}, {60, 41.5}});
    cell.layoutIfNeeded();
    EXPECT_FALSE(cell.titleLabel().isHidden());
    cell.setMetricsValue(std::string("Skip"));
    // The value label's frame is read below, so the row has to be laid out again after the change.
    cell.layoutIfNeeded();
    EXPECT_TRUE(cell.titleLabel().isHidden());
    EXPECT_EQ(cell.valueLabel().frame().minX(), 7);
}

TEST_F(RingdialMetricsFormTest, TheWheelchairExplanationShowsUntilItsOk) {
    auto form = showForm();
    ASSERT_TRUE(form);
    // Selects the wheelchair row and returns the explanation sheet, or null if there is none. The
    // picker is presented by the form and the sheet by the picker, hence the two steps. The picker
    // stays open afterwards.
    auto select = [&] {
        form->tableViewDidSelectRowAtIndexPath(*form->tableView(), {Form::MetricSection, 4});
        drainMain();
        auto picker = form->presentedViewController();
        return picker ? std::dynamic_pointer_cast<platform::ui::ZUICAlertSheetController>(
                            picker->presentedViewController())
                      : nullptr;
    };
    // Closes from the inside out, first the sheet if it is still up, then the picker. Nothing is
    // acknowledged by this, so the explanation must come again.
    auto close = [&] {
        if (auto picker = form->presentedViewController())
            if (picker->presentedViewController())
                picker->dismissViewControllerAnimated(false);
        form->dismissViewControllerAnimated(false);
        drainMain();
    };
    auto sheet = select();
    ASSERT_TRUE(sheet);
    close();
    sheet = select();
    ASSERT_TRUE(sheet) << "not acknowledged: shown again";
    // Stands in for a tap on the sheet's button, which is what marks the explanation as shown.
    sheet->actions()[0]->perform();
    drainMain();
    EXPECT_TRUE(form->hasShownWheelchairDescription());
    close();
    // A null result could also mean that no picker opened; the assertion on the picker below rules
    // that out.
    EXPECT_FALSE(select());
    // The picker's OK hands the wheel's value to the form.
    auto picker = std::dynamic_pointer_cast<RGGSSetMetricTableViewController>(
        form->presentedViewController());
    ASSERT_TRUE(picker);
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), {0, 1});
    drainMain();
    EXPECT_FALSE(form->presentedViewController());
    // The wheel was not touched. It started from an unset value, which it shows as No, and OK
    // hands that on.
    EXPECT_EQ(form->settingsController()->wheelchairUse(), VTWheelchairUseNo);
}

} // namespace

namespace {

TEST_F(RingdialMetricsFormTest, Goldens) {
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        platform::ui::WUScreen::setDeviceVariant(variant);
        // Fixed before launch, since the pictures contain text and units that follow the locale.
        platform::JXLocale::setCurrentLocaleIdentifier("de_DE");
        load("new-wearer");
        launch();
        tapGetStarted();
        app_->window().layoutIfNeeded();
        auto form = std::dynamic_pointer_cast<Form>(root().viewControllers().back());
        ASSERT_TRUE(form);
        shoot("ringdial-metrics-" + std::to_string(variant));
        form->tableViewDidSelectRowAtIndexPath(*form->tableView(), {Form::MetricSection, 2});
        drainMain();
        app_->window().layoutIfNeeded();
        shoot("ringdial-weight-wheel-" + std::to_string(variant));
        // Each variant needs its own launch as a new wearer, so the app is ended and the root
        // renewed for the next round.
        quit();
        freshRoot();
    }
}

TEST_F(RingdialMetricsFormTest, ANewWearerGoesThroughSetUpToTheActivityPages) {
    load("new-wearer");
    launch();
    ASSERT_TRUE(root().showingGettingStarted());
    driver_->advance(3);
    auto intro = root().introViewController();
    auto& getStarted = intro->summaryView()->getStartedButton();
    // The button is on the fifth page, and each page is one view width wide, so the offset is four
    // widths. The script reaches the same page with four swipes.
    intro->scrollView()->setContentOffset({4 * intro->view()->bounds().size.width, 0});
    app_->window().layoutIfNeeded();
    getStarted.sendActionsForControlEvents(platform::ui::WUControlEventTouchUpInside);
    auto form = std::dynamic_pointer_cast<Form>(root().viewControllers().back());
    ASSERT_TRUE(form);
    showAllRows(*form);
    // Every metric skipped on its own picker.
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        form->tableViewDidSelectRowAtIndexPath(*form->tableView(), {Form::MetricSection, row});
        drainMain();
        auto picker = form->presentedViewController();
        ASSERT_TRUE(picker);
        if (picker->presentedViewController())
            picker->dismissViewControllerAnimated(false); // the wheelchair explanation
        // Skip is row 2 on the general picker screen, after the wheel and OK. The birthday screen
        // has no wheel row, so there it is row 1.
        if (auto* metric = dynamic_cast<RGGSSetMetricTableViewController*>(picker.get()))
            metric->tableViewDidSelectRowAtIndexPath(*metric->tableView(), {0, 2});
        else if (auto* birthday = dynamic_cast<RGGSSetBirthdayViewController*>(picker.get()))
            birthday->tableViewDidSelectRowAtIndexPath(birthday->tableView(), {0, 1});
        // Lets the queued work of the dismissal run before the form is asked whether the picker is
        // gone.
        drainMain();
        EXPECT_FALSE(form->presentedViewController());
        EXPECT_EQ(form->metricCell(row)->valueLabel().text, "Skip");
    }
    ASSERT_TRUE(continueEnabled(*form));
    form->submitButtonCell()->setGoalButton()->sendActionsForControlEvents(
        platform::ui::WUControlEventTouchUpInside);
    auto levels =
        std::dynamic_pointer_cast<QGVActivityLevelViewController>(root().viewControllers().back());
    ASSERT_TRUE(levels);
    levels->levelView()->buttons()[1]->sendActionsForControlEvents(
        platform::ui::WUControlEventTouchUpInside);
    auto editor =
        std::dynamic_pointer_cast<QGVAdjustAcceptViewController>(root().viewControllers().back());
    ASSERT_TRUE(editor);
    // Has the editor's view loaded before its button is used.
    editor->view();
    editor->adjustView().setGoalButton().sendActionsForControlEvents(
        platform::ui::WUControlEventTouchUpInside);
    // Accepting the goal need not bring up the pages at once, so this waits for them.
    ASSERT_TRUE(settle([&] { return root().showingActivity(); }));

    std::optional<VTQuantity> goal;
    // The goal is checked straight after the call, so the completion has to have run by the time
    // it returns.
    delegate_->model()->weeklyGoalModel()->fetchMostRecentWeeklyGoalWithCompletion(
        [&](std::optional<VTQuantity> g) { goal = g; });
    ASSERT_TRUE(goal);
    EXPECT_GT(goal->doubleValueForUnit(VTUnit::kilocalorieUnit()), 0);
    // A later launch goes straight to the pages.
    quit();
    // Nothing is loaded again before this launch, so it meets the state the finished set-up left
    // behind.
    launch();
    EXPECT_TRUE(root().showingActivity());
}

} // namespace

namespace {

// The set-up as the demo's Ringdial step walks it, through the screen alone.
TEST_F(RingdialMetricsFormTest, TheSetUpScriptWalksToTheActivityPages) {
    load("new-wearer");
    launch();
    const auto shots = dir_.file("shots");
    // The directory has to exist before the script writes its pictures there.
    std::filesystem::create_directories(shots);
    const auto errors = driver_->run(platform::app::UIScript::parse(kSetUpScript), shots);
    // The first error is quoted only if there is one, because front() on an empty list is
    // undefined.
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    EXPECT_TRUE(root().showingActivity());
    // These six names match the script's shot commands and have to change along with them.
    for (const char* shot : {"intro-0", "intro-4", "metrics", "levels", "editor", "rings"})
        EXPECT_TRUE(std::filesystem::is_regular_file(shots + "/" + shot + ".png")) << shot;
}

} // namespace
