#include "platform/log/LogSink.h"
#include "platform/ui/fitness/VUDatePicker.h"
#include "platform/ui/fitness/VUScrollWheel.h"
#include "platform/ui/gfx/RecordingContext.h"
#include "tests/platform/ui/toolkit/SampleAppFixture.h"

#include <cmath>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

using namespace platform::ui;

namespace {

class Rows : public VUScrollWheelDataSource, public VUScrollWheelDelegate {
public:
    explicit Rows(int count) : count(count) {}
    int numberOfRowsInScrollWheel(VUScrollWheel&) override { return count; }
    std::string scrollWheelTitleForItemAtIndex(VUScrollWheel&, int i) override {
        return std::to_string(13 + i) + " kg";
    }
    void scrollWheelDidChangeCurrentIndexTo(VUScrollWheel&, int i) override {
        changes.push_back(i);
    }
    int count;
    std::vector<int> changes;
};

class WheelTest : public testsupport::SampleAppFixture {
protected:
    void SetUp() override {
        SampleAppFixture::SetUp();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Paris"));
        wheel->dataSource = rows;
        wheel->delegate = rows;
        screen().addSubview(wheel);
        wheel->reloadData();
        platform::log::setTestSink(
            [this](const platform::log::LogLine& l) { logged.push_back(l.message); });
    }
    void TearDown() override {
        platform::log::setTestSink({});
        SampleAppFixture::TearDown();
    }
    // Turns the wheel's scroll view by the crown, as the metric cells let it.
    void turn(VUScrollWheel& w, int rowsOn) {
        w.scrollView().zuic_setCrownInputScrollDirection(
            WUScrollView::kCrownInputScrollDirectionVertical);
        ASSERT_TRUE(w.scrollView().becomeFirstResponder());
        ASSERT_TRUE(driver->rotateCrown(rowsOn * VUScrollWheel::kRowHeight /
                                        ZUICCrownInputSequencer::kDefaultOffsetPerRevolution));
    }

    std::shared_ptr<VUScrollWheel> wheel =
        std::make_shared<VUScrollWheel>(makeRect(0, 20, 100, 66));
    std::shared_ptr<Rows> rows = std::make_shared<Rows>(437);
    std::vector<std::string> logged;
};

std::vector<std::string> drawnTitles(VUScrollWheel& w) {
    platform::gfx::RecordingContext ctx;
    w.render(ctx);
    std::vector<std::string> titles;
    for (const auto& op : ctx.opsNamed("text"))
        titles.push_back(op.text);
    return titles;
}

} // namespace

TEST_F(WheelTest, TheWheelShowsItsSourcesTitlesAroundTheCurrentRow) {
    EXPECT_EQ(wheel->numberOfRows(), 437);
    EXPECT_EQ(wheel->titleForRow(436), "449 kg");
    wheel->setCurrentIndex(62);
    EXPECT_EQ(wheel->currentIndex(), 62);
    EXPECT_TRUE(rows->changes.empty()); // set by the program: nobody told
    const auto titles = drawnTitles(*wheel);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "75 kg"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "13 kg"), titles.end()); // far above
    // The current row sits in the wheel's middle.
    const Rect inWheel = wheel->scrollView().bounds();
    EXPECT_DOUBLE_EQ(inWheel.midY(),
                     62 * VUScrollWheel::kRowHeight + VUScrollWheel::kRowHeight / 2);
}

TEST_F(WheelTest, TurningTheWheelTellsTheDelegateAndRestsOnARow) {
    wheel->setCurrentIndex(10);
    turn(*wheel, 3);
    EXPECT_EQ(wheel->currentIndex(), 13);
    EXPECT_EQ(rows->changes.back(), 13);
    // A turn that stops between rows comes to rest on the nearer one.
    ASSERT_TRUE(driver->rotateCrown(0.4)); // 16 points: most of a row
    driver->advance(ZUICCrownInputSequencer::kIdleSeconds + WUScrollView::kDecelerationSeconds);
    EXPECT_DOUBLE_EQ(wheel->scrollView().contentOffset().y,
                     14 * VUScrollWheel::kRowHeight - wheel->scrollView().contentInset.top);
    EXPECT_EQ(wheel->currentIndex(), 14);
    // A drag glides on and comes to rest exactly on a row.
    ASSERT_TRUE(driver->swipe({50, 80}, {50, 40}));
    driver->advance(WUScrollView::kDecelerationSeconds);
    const double y = wheel->scrollView().contentOffset().y + wheel->scrollView().contentInset.top;
    EXPECT_DOUBLE_EQ(std::fmod(y, VUScrollWheel::kRowHeight), 0);
    EXPECT_GT(wheel->currentIndex(), 13);
    EXPECT_EQ(rows->changes.back(), wheel->currentIndex());
}

TEST_F(WheelTest, AnIndexOutsideTheRowsIsClampedToTheNearestAndLogged) {
    struct Case {
        int asked, shown;
        bool logged;
    } cases[] = {
        {436, 436, false}, {437, 436, true}, {9999, 436, true}, {-1, 0, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        logged.clear();
        wheel->setCurrentIndex(c.asked);
        EXPECT_EQ(wheel->currentIndex(), c.shown);
        EXPECT_EQ(logged.size(), c.logged ? 1u : 0u);
    }
    EXPECT_TRUE(rows->changes.empty());
    // A source that shrinks pulls the index in too.
    wheel->setCurrentIndex(300);
    rows->count = 5;
    wheel->reloadData();
    EXPECT_EQ(wheel->currentIndex(), 4);
    rows->count = 0;
    wheel->reloadData();
    wheel->setCurrentIndex(3);
    EXPECT_EQ(wheel->currentIndex(), 0);
}

namespace {

class Chosen : public VUDatePickerDelegate {
public:
    void datePickerDidSelectDate(VUDatePicker&, const platform::Date& d) override {
        dates.push_back(d);
    }
    std::vector<platform::Date> dates;
};

// 12:00 in Paris on a day of a year.
platform::Date parisNoon(int year, int month, int day) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(status));
    cal->clear();
    cal->set(year, month - 1, day, 12, 0, 0);
    return platform::Date::fromUnix(cal->getTime(status) / 1000.0);
}

} // namespace

TEST_F(WheelTest, TheDatePickerShowsItsDateAndTellsTheWheelsChoice) {
    auto picker = std::make_shared<VUDatePicker>(makeRect(0, 0, 136, 80));
    auto chosen = std::make_shared<Chosen>();
    picker->delegate = chosen;
    screen().addSubview(picker);
    picker->layoutIfNeeded();
    picker->setDate(parisNoon(1990, 1, 31));
    EXPECT_EQ(picker->monthWheel().currentIndex(), 0);
    EXPECT_EQ(picker->monthWheel().titleForRow(0), "January");
    EXPECT_EQ(picker->dateWheel().currentIndex(), 30);
    EXPECT_EQ(picker->yearWheel().titleForRow(picker->yearWheel().currentIndex()), "1990");
    EXPECT_TRUE(chosen->dates.empty());
    // January 31 turned to February is February's last day.
    turn(picker->monthWheel(), 1);
    ASSERT_EQ(chosen->dates.size(), 1u);
    EXPECT_EQ(chosen->dates[0], parisNoon(1990, 2, 28));
    EXPECT_EQ(picker->date(), parisNoon(1990, 2, 28));
    turn(picker->yearWheel(), -2);
    EXPECT_EQ(chosen->dates.back(), parisNoon(1988, 2, 28));
    // A year beyond the wheel shows its nearest.
    picker->setDate(parisNoon(1850, 6, 1));
    EXPECT_EQ(picker->yearWheel().currentIndex(), 0);
}
