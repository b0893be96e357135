/*
 * Checks what the single-metric picker screens report to the form that opened them, with a
 * recording delegate in the form's place. A test makes a screen, preloads its wheel and selects
 * table rows directly; the delegate turns each call into a line of text, so both the value and the
 * order of calls can be compared. Locale and wall clock are fixed in SetUp(), which makes the
 * wheels' starting values and the birthday arithmetic repeatable. The birthday also has a screen
 * of its own, whose rows are numbered differently from those of the general one.
 */
#include "activity/app/RGGSMetricsBirthdayCell.h"
#include "activity/app/RGGSMetricsHeightCell.h"
#include "activity/app/RGGSMetricsSexCell.h"
#include "activity/app/RGGSMetricsWeightCell.h"
#include "activity/app/RGGSMetricsWheelchairUseCell.h"
#include "activity/app/RGGSSetBirthdayViewController.h"
#include "activity/app/RGGSSetMetricTableViewController.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/foundation/JXLocale.h"
#include "platform/ui/WUScreen.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace ringdial;
using platform::ui::JXIndexPath;
using platform::ui::WUScreen;
using Screen = RGGSSetMetricTableViewController;

namespace {

// The form's side of a picker: each call as a line.
class RecordingForm : public RGGSSetMetricTableViewControllerDelegate {
public:
    void dismiss() override { calls.push_back("dismiss"); }
    void setBirthday(const std::optional<platform::Date>& b) override {
        // The line tells only whether a date came; the date itself is kept in the birthday field
        // for tests that compare it.
        calls.push_back(b ? "birthday" : "birthday skipped");
        birthday = b;
    }
    void setBiologicalSex(VTBiologicalSex s) override {
        calls.push_back("sex " + std::to_string(s));
    }
    void setWeight(const std::optional<VTQuantity>& w) override {
        // The cast drops any fraction, so the line holds whole kilograms.
        calls.push_back(w ? "weight " +
                                std::to_string(int(w->doubleValueForUnit(VTUnit::kilogramUnit())))
                          : "weight skipped");
    }
    void setHeight(const std::optional<VTQuantity>& h) override {
        calls.push_back(h ? "height " + std::to_string(int(h->doubleValueForUnit(
                                            *VTUnit::meterUnitWithMetricPrefix(5))))
                          : "height skipped");
    }
    void setWheelchairUse(VTWheelchairUse u) override {
        calls.push_back("wheelchair " + std::to_string(u));
    }
    std::vector<std::string> calls;
    std::optional<platform::Date> birthday;
};

class MetricPickersTest : public ::testing::Test {
protected:
    // The German locale puts the weight wheel in kilograms and the height wheel in centimetres,
    // the units in which RecordingForm writes its lines. It is set before a test makes any picker.
    void SetUp() override {
        locale_ = platform::JXLocale::currentLocaleIdentifier();
        platform::JXLocale::setCurrentLocaleIdentifier("de_DE");
        clock_->setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(1803906000)));
    }
    // Locale and device variant belong to the whole process, so a value left behind would reach
    // later tests.
    void TearDown() override {
        platform::JXLocale::setCurrentLocaleIdentifier(locale_);
        WUScreen::setDeviceVariant(0);
    }
    // The metric is chosen before view() loads the screen, because the first metric settles which
    // picker cell the screen has.
    std::shared_ptr<Screen> screenFor(int metric) {
        auto screen = std::make_shared<Screen>();
        screen->setMetricSelected(metric);
        screen->delegate = form_;
        screen->view();
        return screen;
    }
    static platform::Date now() {
        return platform::Date::fromSystemClock(platform::Clock::wallNow());
    }

    // Installed while the fixture is constructed, so it is already in place when SetUp() sets the
    // time.
    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
    std::shared_ptr<RecordingForm> form_ = std::make_shared<RecordingForm>();
    std::string locale_;
};

TEST_F(MetricPickersTest, OkHandsOnTheWheelsValueAndSkipHandsOnNothing) {
    struct Case {
        int metric;
        std::string ok, skip;
    };
    // The OK values are the wheels' starting points for the preloads below: a man without a stored
    // weight or height starts at 88 kg and 175 cm, and an unset wheelchair use starts at No, which
    // is written as 1. Skipping an option metric hands on 0, while the other metrics hand on an
    // empty optional.
    for (const Case& c : std::vector<Case>{{Screen::Sex, "sex 2", "sex 0"},
                                           {Screen::Weight, "weight 88", "weight skipped"},
                                           {Screen::Height, "height 175", "height skipped"},
                                           {Screen::WheelchairUse, "wheelchair 1", "wheelchair 0"},
                                           {Screen::Birthday, "birthday", "birthday skipped"}}) {
        SCOPED_TRACE(c.metric);
        for (int row : {Screen::OkRow, Screen::SkipRow}) {
            // A new screen for each row, so that OK and Skip both start from an untouched wheel.
            auto screen = screenFor(c.metric);
            auto* cell = screen->pickerCell().get();
            // At most one of these casts fits the cell, so each round preloads just the wheel of
            // its own metric.
            if (auto* sex = dynamic_cast<RGGSMetricsSexCell*>(cell))
                sex->setPreloadedSex(VTBiologicalSexMale);
            if (auto* weight = dynamic_cast<RGGSMetricsWeightCell*>(cell))
                weight->setPreloadedWeight(std::nullopt, VTBiologicalSexMale);
            if (auto* height = dynamic_cast<RGGSMetricsHeightCell*>(cell))
                height->setPreloadedHeight(std::nullopt, VTBiologicalSexMale);
            if (auto* wheelchair = dynamic_cast<RGGSMetricsWheelchairUseCell*>(cell))
                wheelchair->setPreloadedWheelchairUse(VTWheelchairUseNotSet);
            if (auto* birthday = dynamic_cast<RGGSMetricsBirthdayCell*>(cell))
                birthday->setPreloadedBirthday(std::nullopt);
            form_->calls.clear();
            screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), JXIndexPath{0, row});
            // The value must arrive before the dismissal, and nothing else may be called.
            const std::vector<std::string> want = {row == Screen::OkRow ? c.ok : c.skip, "dismiss"};
            EXPECT_EQ(form_->calls, want);
        }
    }
    // The picker row itself hands on nothing.
    auto screen = screenFor(Screen::Sex);
    form_->calls.clear();
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), JXIndexPath{0, 0});
    EXPECT_TRUE(form_->calls.empty());
}

TEST_F(MetricPickersTest, TheFirstMetricKeepsItsCell) {
    auto screen = screenFor(Screen::Weight);
    auto cell = screen->pickerCell();
    screen->setMetricSelected(Screen::Height);
    // The cell is compared by pointer: choosing another metric later must neither replace nor
    // rebuild it.
    EXPECT_EQ(screen->pickerCell(), cell);
    EXPECT_TRUE(dynamic_cast<RGGSMetricsWeightCell*>(cell.get()));
}

TEST_F(MetricPickersTest, RowHeightsFollowTheVariant) {
    struct Case {
        int variant;
        double picker, button;
    };
    for (const Case& c : std::vector<Case>{{0, 85, 43}, {1, 98, 48.5}}) {
        WUScreen::setDeviceVariant(c.variant);
        auto screen = screenFor(Screen::Weight);
        auto& table = *screen->tableView();
        EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, {0, 0}), c.picker);
        EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, {0, 1}), c.button);
        EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, {0, 2}), c.button);
        auto birthday = std::make_shared<RGGSSetBirthdayViewController>();
        birthday->view();
        // This screen has no picker row. Its picker stands above the table, so row 0 already has a
        // button's height and the table begins where the picker's height ends.
        EXPECT_EQ(birthday->tableViewHeightForRowAtIndexPath(birthday->tableView(), {0, 0}),
                  c.button);
        EXPECT_EQ(birthday->tableView().frame().minY(), c.picker);
    }
}

TEST_F(MetricPickersTest, TheBirthdayScreenOpensThirtyYearsBackAndRefusesTheFuture) {
    auto screen = std::make_shared<RGGSSetBirthdayViewController>();
    screen->delegate = form_;
    screen->setPreloadedBirthday(std::nullopt);
    // Counted in calendar years, not in days, so leap days fall where the calendar puts them.
    const auto thirtyBack = platform::JXCalendar::currentCalendar()->dateByAddingUnit(
        platform::JXCalendarUnitYear, -30, now());
    ASSERT_TRUE(screen->birthday());
    EXPECT_EQ(*screen->birthday(), *thirtyBack);
    EXPECT_EQ(screen->datePicker().date(), *thirtyBack);

    const platform::Date nextWeek(now().secondsSinceReference() + 7 * 86400);
    // The picker is moved first, as a wearer's turn of the wheel would, and then the callback is
    // made. Without the move the picker would still show the old date and the check that it snaps
    // back would prove nothing.
    screen->datePicker().setDate(nextWeek);
    screen->datePickerDidSelectDate(screen->datePicker(), nextWeek);
    EXPECT_EQ(screen->datePicker().date(), *thirtyBack);
    // Row 0 is OK here and row 1 is Skip, one less than on the general screen. OK hands on the
    // date from before the refused choice.
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), {0, 0});
    EXPECT_EQ(form_->calls, (std::vector<std::string>{"birthday", "dismiss"}));
    ASSERT_TRUE(form_->birthday);
    EXPECT_EQ(*form_->birthday, *thirtyBack);

    form_->calls.clear();
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), {0, 1});
    EXPECT_EQ(form_->calls, (std::vector<std::string>{"birthday skipped", "dismiss"}));
}

} // namespace
