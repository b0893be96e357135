/*
 * Feeds hand-made samples to the activity page's day charts and checks the bars, settings and
 * snapshot views that come out. A fixture pins the wall time and the time zone, so bucket edges
 * are exact unix seconds and time moves only when a test moves it. Tests on the plain charts read
 * the data points straight after setting them, while tests on the detail tiles must also drain the
 * main queue, because a tile puts up its snapshot on a later turn. The zone, the device variant
 * and the default locale belong to the whole process, so they are reset once a test has used them.
 */
#include "activity/app/RGActiveHoursChart.h"
#include "activity/app/RGChart.h"
#include "activity/app/RGDetailActiveHoursChartView.h"
#include "activity/app/RGDetailChartView.h"
#include "platform/app/WUApplication.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIChartMultiDashedBackgroundView.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unicode/locid.h>

using namespace ringdial;
using platform::ui::WUScreen;
using HourInfo = _VTActivityStatisticsStandHourInfo;

namespace {

constexpr double kMidnight = 1803859200; // 2027-03-01 00:00:00 UTC
constexpr double kHalfHour = 1800;

// The cast drops any fraction, so samples less than a second apart can end up with the same time.
std::chrono::system_clock::time_point at(double unixSeconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(int64_t(unixSeconds)));
}

// The day charts on the manual clock, in the UTC zone at 13:20 on 1 March 2027.
class DayChartsTest : public ::testing::Test {
protected:
    // A chart counts its day from both the zone and the clock, so charts are made only after these
    // two calls, or after a test's own calls to zone and setNow.
    void SetUp() override {
        zone("UTC");
        setNow(kMidnight + 13 * 3600 + 20 * 60);
    }
    // Queued main-thread work runs first, while the manual clock is still installed (clock_
    // outlives this method) and before the variant and zone change under it. Left in the queue, it
    // could run in the middle of the next test.
    void TearDown() override {
        drain();
        WUScreen::setDeviceVariant(0);
        unsetenv("TZ");
        tzset();
    }
    // Setting the variable is not enough: tzset makes the C library read TZ again, so that
    // local-time calls follow the new zone.
    static void zone(const char* name) {
        setenv("TZ", name, 1);
        tzset();
    }
    void setNow(double unixSeconds) { clock_->setWallNow(at(unixSeconds)); }
    // The predicate never holds, so the deadline alone ends the run, and that deadline is the
    // present moment. This gives the tests their "next turn" without waiting for anything set
    // further ahead.
    static void drain() {
        platform::dispatch::runMainUntil([] { return false; }, platform::Clock::now());
    }
    static RGChartStatistics samples(const std::vector<std::pair<double, double>>& timesAndValues) {
        auto data = std::make_shared<VGUIChartData>();
        for (const auto& [when, value] : timesAndValues)
            data->push_back({at(when), value});
        return data;
    }
    // One height per bucket in time order, with empty buckets present as 0, so an index is a half
    // hour of the day and not the number of a sample.
    static std::vector<double> bars(const RGChart& chart) {
        std::vector<double> ys;
        for (const auto& p : chart.dataPoints())
            ys.push_back(p.yValue());
        return ys;
    }
    static void post(const char* name) {
        platform::notify::NotificationCenter::defaultCenter().post(name);
    }

    // Installed as the fixture is constructed, before SetUp, which already needs it to set the
    // time.
    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
};

} // namespace

// With carrying on, a bar shows the whole part and hands its fraction on: 4.6 shows 4 and passes
// 0.6, so 3.5 becomes 4.1 and shows 4. With it off, the same samples are cut to 4 and 3. What
// remains at the end goes to the last bar that has a height, if it is large enough: 0.75 raises
// bucket 2 from 1 to 2, while 0.5 is dropped. A lone 0.98 makes no whole bar, so there is none for
// the rest to land on.
TEST_F(DayChartsTest, SamplesFillHalfHourBucketsCarryingFractionsWhenAsked) {
    struct Case {
        const char* name;
        bool accumulate;
        std::vector<std::pair<int, double>> bucketsAndValues;
        std::vector<std::pair<int, double>> expected; // every other bucket is 0
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last row puts unusable values ahead of a good one with carrying on. If NaN got into the
    // carry, every later bar would be NaN too, so the 2 in bucket 3 shows that the carry stayed
    // usable.
    const std::vector<Case> cases = {
        {"4.6 then 3.5, carried", true, {{0, 4.6}, {1, 3.5}}, {{0, 4}, {1, 4}}},
        {"4.6 then 3.5, cut", false, {{0, 4.6}, {1, 3.5}}, {{0, 4}, {1, 3}}},
        {"0.8 then 0.3", true, {{0, 0.8}, {1, 0.3}}, {{1, 1}}},
        {"a final carry of 0.75 lands on the last bar", true, {{2, 1}, {5, 0.75}}, {{2, 2}}},
        {"a final carry in the bar itself", true, {{3, 2.75}}, {{3, 3}}},
        {"a final carry of 0.5 adds nothing", true, {{3, 2.5}}, {{3, 2}}},
        {"0.995 is as good as 1", true, {{0, 0.995}}, {{0, 1}}},
        {"0.98 is not", true, {{0, 0.98}}, {}},
        {"a later sample of a bucket replaces it", false, {{2, 5}, {2, 3}}, {{2, 3}}},
        {"no real quantity shows as 0", true, {{0, nan}, {1, -4}, {2, 1e300}, {3, 2}}, {{3, 2}}},
    };
    for (const Case& c : cases) {
        auto chart = std::make_shared<RGChart>();
        chart->setAccumulateFracationalValues(c.accumulate);
        std::vector<std::pair<double, double>> data;
        for (size_t i = 0; i < c.bucketsAndValues.size(); ++i) {
            const auto& [bucket, value] = c.bucketsAndValues[i];
            // The extra minute per sample puts a later sample of the same bucket at a later time.
            // It adds at most three minutes here, so no sample leaves its half hour.
            data.push_back({kMidnight + bucket * kHalfHour + 60 * double(i), value});
        }
        chart->setGraphData(samples(data));
        std::vector<double> expected(48, 0);
        for (const auto& [bucket, value] : c.expected)
            expected[size_t(bucket)] = value;
        EXPECT_EQ(bars(*chart), expected) << c.name;
    }
}

TEST_F(DayChartsTest, OnlyTodaysSamplesCountAndEnergyIsShownInTheChartsUnit) {
    auto chart = std::make_shared<RGChart>();
    chart->setChartUnit(VTUnit::kilojouleUnit());
    // Four samples on the edges of the day: one second before midnight is out, midnight is in,
    // 23:59:59 falls in bucket 47, and the next midnight is out again. The two outside values are
    // 50, so counting either by mistake would show clearly.
    chart->setGraphData(samples({{kMidnight - 1, 50},
                                 {kMidnight, 10},
                                 {kMidnight + 47 * kHalfHour + 1799, 1},
                                 {kMidnight + 86400, 50}}));
    const auto ys = bars(*chart);
    ASSERT_EQ(ys.size(), 48u);
    // 10 becomes 41.84 and shows 41, and 1 becomes 4.184 and shows 4. The second figure also shows
    // that fractions are not carried unless asked for, since 4.184 plus the spare 0.84 would show
    // 5.
    EXPECT_EQ(ys.front(), std::floor(10 * 4.184));
    EXPECT_EQ(ys.back(), std::floor(4.184));
    EXPECT_EQ(std::count(ys.begin(), ys.end(), 0.0), 46);
    for (size_t i = 0; i < ys.size(); ++i)
        EXPECT_EQ(chart->dataPoints()[i].xValue().unixSeconds(), kMidnight + double(i) * kHalfHour);
}

// The bucket count comes from the real length of the local day: 82800 seconds in spring is 23
// hours, or 46 half hours, and 90000 seconds in autumn is 25 hours, or 50. Local noon is therefore
// 11 hours after midnight in the first case and 13 in the second.
TEST_F(DayChartsTest, ClockChangeDaysHaveTheirOwnBucketsAndATimeChangeRecountsThem) {
    zone("America/New_York");
    struct Case {
        const char* day;
        double noon; // local noon, unix seconds
        double midnight, nextMidnight;
        unsigned buckets;
    };
    // 14 March 2027 loses an hour, 7 November 2027 gains one.
    const std::vector<Case> cases = {
        {"spring", 1805040000, 1805000400, 1805083200, 46},
        {"autumn", 1825606800, 1825560000, 1825650000, 50},
    };
    for (const Case& c : cases) {
        setNow(c.noon);
        auto chart = std::make_shared<RGChart>();
        EXPECT_EQ(chart->numBuckets(), c.buckets) << c.day;
        // Ten minutes before the next midnight lies in the last bucket only if the count is right;
        // a fixed 48 would put it elsewhere or leave empty buckets behind it.
        chart->setGraphData(samples({{c.nextMidnight - 600, 3}}));
        const auto ys = bars(*chart);
        ASSERT_EQ(ys.size(), c.buckets) << c.day;
        EXPECT_EQ(ys.back(), 3) << c.day << ": the last half hour";
        EXPECT_EQ(chart->dataPoints().front().xValue().unixSeconds(), c.midnight) << c.day;
    }

    setNow(cases[0].noon);
    auto chart = std::make_shared<RGChart>();
    ASSERT_EQ(chart->numBuckets(), 46u);
    // The next day has the usual 48 half hours, yet the chart keeps its count of 46 until the time
    // change notification tells it to count again.
    setNow(cases[0].noon + 86400);
    EXPECT_EQ(chart->numBuckets(), 46u) << "counted again without a time change";
    post(platform::app::WUApplicationSignificantTimeChangeNotification);
    EXPECT_EQ(chart->numBuckets(), 48u);
}

TEST_F(DayChartsTest, ALocaleChangeClearsTheAxisLabels) {
    const icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    auto chart = std::make_shared<RGChart>();
    auto& view = *chart->chart();
    auto axis = view.xAxisDescriptor();
    ASSERT_TRUE(axis);
    // Each call asks the same axis descriptor again, so the comparisons below show whether its
    // stored labels were kept or made anew.
    const auto labels = [&] { return axis->labelsForInterval(view.startDate(), view.endDate()); };
    const std::string english = labels().at(1).text;
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(labels().at(1).text, english) << "the cache went before the notification";
    post(platform::app::JXCurrentLocaleDidChangeNotification);
    EXPECT_NE(labels().at(1).text, english);
    // The default locale is global to ICU, so later tests would format in German without this.
    icu::Locale::setDefault(before, status);
}

TEST_F(DayChartsTest, TheStandChartHasOneFullBarPerHourInStateZero) {
    auto chart = std::make_shared<RGActiveHoursChart>();
    std::vector<HourInfo> infos;
    const int states[] = {0, 1, 0, 2};
    // The entries an hour before midnight and at the next midnight frame the four of today. Both
    // are in state 0, so either would add a full bar if the chart kept it.
    infos.emplace_back(at(kMidnight - 3600), HourInfo::State(0));
    for (int i = 0; i < 4; ++i)
        infos.emplace_back(at(kMidnight + 3600 * (8 + i)), HourInfo::State(states[i]));
    infos.emplace_back(at(kMidnight + 86400), HourInfo::State(0));
    chart->updateWithActiveHours(infos);
    auto& view = *chart->chart();
    ASSERT_EQ(chart->chartNumberOfDataPointsForSeriesAtIndex(view, 0), 4) << "other days kept";
    for (int i = 0; i < 4; ++i) {
        const auto p = chart->chartDataPointAtIndex(view, i, 0);
        // State 0 is the one that gives a bar of height 1; states 1 and 2 both give 0, though
        // their points stay in the series.
        EXPECT_EQ(p.yValue(), states[i] == 0 ? 1 : 0) << i;
        EXPECT_EQ(p.xValue().unixSeconds(), kMidnight + 3600 * (8 + i)) << i;
    }
}

TEST_F(DayChartsTest, TheChartsSettingsFollowTheVariant) {
    struct Case {
        int variant;
        double edgeInset, barWidth, padding, standBarWidth, standBackgroundWidth;
    };
    const std::vector<Case> cases = {
        {0, 8, 1.5, 1.5, 4.479166507720947, 30},
        {1, 6, 2, 2, 5.479166507720947, 33},
    };
    for (const Case& c : cases) {
        // Set before the charts are made, so they are built under this variant. Nothing here
        // checks that an existing chart follows a later change.
        WUScreen::setDeviceVariant(c.variant);
        auto chart = std::make_shared<RGChart>();
        auto& view = *chart->chart();
        EXPECT_EQ(view.yAxisEdgeInset, c.edgeInset) << c.variant;
        EXPECT_FALSE(view.labelsInsetChartBackground);
        EXPECT_EQ(chart->barSeries()->barWidth(), c.barWidth) << c.variant;
        EXPECT_EQ(chart->barSeries()->roundedCornerRadius, c.barWidth / 2) << c.variant;
        EXPECT_TRUE(chart->barSeries()->fadeZeroBars());
        ASSERT_TRUE(view.xAxisDescriptor());
        EXPECT_EQ(view.xAxisDescriptor()->axisDescriptorPadding, c.padding) << c.variant;
        EXPECT_EQ(view.xAxisDescriptor()->axisSpacing(), 6 * 3600);
        EXPECT_EQ(view.xAxisDescriptor()->labelFont.pointSize(), 9);
        auto* dashed =
            dynamic_cast<platform::ui::VGUIChartDashedBackgroundView*>(view.backgroundView().get());
        ASSERT_TRUE(dashed);
        EXPECT_EQ(dashed->numLines, 5);
        EXPECT_EQ(dashed->lineInsets, (platform::ui::WUEdgeInsets{0, 0, 2, 0}));

        auto stand = std::make_shared<RGActiveHoursChart>();
        // The stand chart's bar width is read after a layout at a known size, so the expected
        // widths hold for this frame.
        stand->setFrame({{0, 0}, {130, 60}});
        stand->layoutIfNeeded();
        // The expected widths are compared with single-precision tolerance, unlike the exact
        // settings around them.
        EXPECT_FLOAT_EQ(stand->barSeries()->barWidth(), c.standBarWidth) << c.variant;
        EXPECT_FALSE(stand->barSeries()->fadeZeroBars()) << "uniform bars do not fade";
        EXPECT_EQ(stand->chart()->seriesEdgeInsets, (platform::ui::WUEdgeInsets{10, 0, 10, 0}));
        auto* multi = dynamic_cast<platform::ui::VGUIChartMultiDashedBackgroundView*>(
            stand->chart()->backgroundView().get());
        ASSERT_TRUE(multi);
        EXPECT_EQ(multi->sublineInterval, 6);
        EXPECT_EQ(multi->lineWidth, 0.5);
        EXPECT_EQ(multi->lineInsets, (platform::ui::WUEdgeInsets{0, 0, 2, 0}));
    }
}

TEST_F(DayChartsTest, TheSnapshotTakesTheLiveChartsPlaceOnTheNextTurn) {
    auto tile = std::make_shared<RGDetailChartView>(platform::ui::Rect{{0, 0}, {136, 60}});
    tile->layoutIfNeeded();
    // Called for its effect, not its result: the check below needs this view in the tile, to see
    // that the snapshot goes in without displacing it as the last subview.
    tile->darkeningView();
    tile->updateGraphData(samples({{kMidnight + 3600, 40}}));
    // Until the queue has run, the live chart stays visible, so the tile is not blank between new
    // data and its picture.
    EXPECT_FALSE(tile->chartSnapshot());
    EXPECT_FALSE(tile->chart()->isHidden());
    drain();
    auto first = tile->chartSnapshot();
    ASSERT_TRUE(first);
    EXPECT_TRUE(tile->chart()->isHidden());
    EXPECT_EQ(first->frame(), tile->chart()->frame());
    EXPECT_EQ(tile->subviews().back().get(), &tile->darkeningView());

    // New data reverses the swap at once: the live chart comes back and the old picture leaves the
    // tile before the next one is taken. The count of image views further down would be 2 if old
    // pictures piled up.
    tile->updateGraphData(samples({{kMidnight + 3600, 80}}));
    EXPECT_FALSE(tile->chart()->isHidden());
    EXPECT_FALSE(first->superview()) << "the old picture stays up";
    drain();
    ASSERT_TRUE(tile->chartSnapshot());
    EXPECT_NE(tile->chartSnapshot(), first);
    EXPECT_EQ(std::count_if(tile->subviews().begin(), tile->subviews().end(),
                            [](const auto& v) { return v->className() == "WUImageView"; }),
              1);
}

TEST_F(DayChartsTest, TheMissingCurrentHourPulsesUntilItIsRecorded) {
    auto tile =
        std::make_shared<RGDetailActiveHoursChartView>(platform::ui::Rect{{0, 0}, {136, 60}});
    tile->layoutIfNeeded();
    std::vector<HourInfo> infos;
    for (int hour = 0; hour < 13; ++hour)
        infos.emplace_back(at(kMidnight + 3600 * hour), HourInfo::State(hour % 2));
    // Gives null both when there is no overlay snapshot and when it has no animation. The tests
    // call it afresh for each check, since new data or easing can change what the tile holds.
    const auto pulse = [&]() -> const platform::ui::WUViewAnimation* {
        auto snapshot = tile->activeHoursOverlaySnapshot();
        if (!snapshot || snapshot->animations().empty())
            return nullptr;
        return &snapshot->animations().back();
    };

    // The clock stands at 13:20 and the records end with 12:00, so the tile supplies one entry for
    // 13:00 itself. It is in state 0, the state drawn as a full bar.
    tile->updateGraphData(infos); // 13:00 is missing
    const auto& overlay = tile->activeHoursOverlayChart()->activeHours();
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(overlay[0].timeStamp, at(kMidnight + 13 * 3600));
    EXPECT_EQ(int(overlay[0].state), 0);
    drain();
    const auto started = platform::Clock::now();
    ASSERT_TRUE(pulse());
    EXPECT_EQ(pulse()->from, std::vector<double>{0.3});
    EXPECT_EQ(pulse()->to, std::vector<double>{0.6});
    EXPECT_EQ(pulse()->begin, started + std::chrono::milliseconds(750));
    EXPECT_EQ(pulse()->duration, std::chrono::milliseconds(1500));
    EXPECT_TRUE(pulse()->repeats());
    EXPECT_TRUE(pulse()->options & platform::ui::WUViewAnimationOptionAutoreverse);
    // One fade up and back takes 3 seconds, so after 30 the pulse has been through more than nine
    // rounds and must still be there.
    clock_->advance(std::chrono::seconds(30));
    EXPECT_TRUE(pulse()) << "the pulse ended";

    // Easing starts it again from now.
    tile->setEasing(0.2);
    ASSERT_TRUE(pulse());
    EXPECT_EQ(pulse()->begin, platform::Clock::now() + std::chrono::milliseconds(750));

    // With 13:00 now recorded, the overlay has nothing left to show, and a later easing change
    // must not bring the pulse back.
    infos.emplace_back(at(kMidnight + 13 * 3600), HourInfo::State(0));
    tile->updateGraphData(infos);
    EXPECT_FALSE(tile->shouldAnimateOverlay());
    EXPECT_TRUE(tile->activeHoursOverlayChart()->activeHours().empty());
    drain();
    EXPECT_FALSE(pulse());
    tile->setEasing(0);
    EXPECT_FALSE(pulse()) << "easing pulsed a recorded hour";
}
