/*
 * Checks the bar chart and its dashed backgrounds by the drawing calls they make, not by pixels.
 * The fixture builds a one-day chart over a data source of 48 half-hour values; a test changes the
 * series or the axis, calls drawn() to reload and draw into a recording context, then reads the
 * recorded operations by name. Expected positions are worked out from the chart's plot rectangle,
 * so they follow whatever room the labels take. Times are local, which makes the fixture's time
 * zone part of the expected results.
 */
#include "platform/ui/fitness/VGUIChartDashedBackgroundView.h"
#include "platform/ui/fitness/VGUIChartMultiDashedBackgroundView.h"
#include "platform/ui/fitness/VGUIChartUniformBarSeries.h"
#include "platform/ui/fitness/VGUIChartView.h"
#include "platform/ui/gfx/RecordingContext.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

using namespace platform::ui;
using platform::gfx::RecordingContext;

namespace {

// Takes the month from 1 while ICU counts from 0. Clearing the calendar first drops the current
// time, so that no stray milliseconds remain. The result depends on the default time zone, which
// has to be set before the call.
platform::Date localTime(int year, int month, int day, int hour, int minute = 0) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(status));
    cal->clear();
    cal->set(year, month - 1, day, hour, minute, 0);
    return platform::Date::fromUnix(cal->getTime(status) / 1000.0);
}

// Today's half-hour buckets, most empty, on a chart made for the fixed reference day.
class DayOfBars : public VGUIChartDataSource {
public:
    int numberOfSeriesInChart(VGUIChartView&) override { return 1; }
    std::shared_ptr<VGUIChartBarSeries> chartSeriesAtIndex(VGUIChartView&, int) override {
        return series;
    }
    int chartNumberOfDataPointsForSeriesAtIndex(VGUIChartView&, int) override {
        return int(values.size());
    }
    VGUIChartPointNumeric chartDataPointAtIndex(VGUIChartView&, int i, int) override {
        VGUIChartPointNumeric p;
        // The points lie on a 2026 day although the chart covers one in 2010, so the bars can only
        // land right if the chart goes by time of day.
        p.setXValue(platform::Date(localTime(2026, 3, 10, 0).secondsSinceReference() + i * 1800));
        p.setYValue(values[i]);
        return p;
    }
    std::optional<double> defaultOverrideMaxYValueInChart(VGUIChartView&) override { return 200; }

    std::shared_ptr<VGUIChartBarSeries> series = std::make_shared<VGUIChartBarSeries>();
    std::vector<double> values = std::vector<double>(48, 0);
};

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The zone comes first because localTime reads it to find midnight. The chart ends one
        // second before the next midnight, 86399 seconds after its start.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        const platform::Date start = localTime(2010, 1, 12, 0);
        chart = std::make_shared<VGUIChartView>(
            start, platform::Date(start.secondsSinceReference() + 86400 - 1));
        chart->setFrame(makeRect(0, 0, 120, 60));
        chart->dataSource = bars;
        bars->series->setBarWidth(2);
        bars->series->roundedCornerRadius = 1;
        bars->values[12] = 100; // 06:00
        bars->values[36] = 250; // 18:00, above the default top
        bars->values[47] = std::nan("");
    }
    RecordingContext drawn() {
        chart->reloadData();
        RecordingContext ctx;
        chart->drawRect(ctx, chart->bounds());
        return ctx;
    }
    std::shared_ptr<DayOfBars> bars = std::make_shared<DayOfBars>();
    std::shared_ptr<VGUIChartView> chart;
};

} // namespace

TEST_F(ChartTest, BarsStandByTheirTimeOfDayAsTallAsTheirShareOfTheRange) {
    const auto ctx = drawn();
    const auto rects = ctx.opsNamed("roundedRect");
    ASSERT_EQ(rects.size(), 2u); // zero bars unfaded draw nothing; the NaN point is skipped
    const Rect plot = chart->plotRect();
    // Slot 12 starts 21600 of 86400 seconds into the day, a fraction of 0.25, and slot 36 at 0.75.
    // The 250 value exceeds the default top of 200 and becomes the top itself, which leaves 100 /
    // 250 = 0.4 of the height for the other bar.
    struct Case {
        double fraction, height;
    } cases[] = {{0.25, 100.0 / 250}, {0.75, 1}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& a = rects[i].args; // x, y, width, height, radius
        EXPECT_NEAR(a[0], plot.minX() + cases[i].fraction * plot.size.width, 1e-9);
        EXPECT_NEAR(a[3], cases[i].height * plot.size.height, 1e-9);
        EXPECT_DOUBLE_EQ(a[1] + a[3], plot.maxY());
        EXPECT_DOUBLE_EQ(a[2], 2);
        EXPECT_DOUBLE_EQ(a[4], 1);
    }
    // A day of 23 hours still spans the chart: its noon, 11 hours in, stands before the middle.
    EXPECT_DOUBLE_EQ(VGUIChartView::fractionOfDay(localTime(2026, 3, 8, 12)), 11.0 / 23);
    EXPECT_DOUBLE_EQ(VGUIChartView::fractionOfDay(localTime(2026, 3, 10, 12)), 0.5);
}

TEST_F(ChartTest, ZeroBarsFadeOnlyWhereTheSeriesTakesItAndBarsFillWithTheGradient) {
    bars->series->barGradient = VGUIMetricColors::newGradientForStartColor(
        VGUIMetricColors::energyColors().gradientDarkColor,
        VGUIMetricColors::energyColors().gradientLightColor);
    bars->series->fadedBarColor = WUColor::rgb(80, 0, 20);
    bars->series->setFadeZeroBars(true);
    auto ctx = drawn();
    EXPECT_EQ(ctx.opsNamed("roundedRect").size(), 47u); // 45 faded stubs and 2 bars
    const auto gradients = ctx.opsNamed("fillGradient");
    ASSERT_EQ(gradients.size(), 2u);
    const Rect plot = chart->plotRect();
    const WUColor dark = VGUIMetricColors::energyColors().gradientDarkColor;
    // The first four numbers are the gradient's line, from the plot's bottom to its top, and the
    // next four the starting colour. The line spans the whole plot, not the single bar, so a short
    // bar shows only the darker lower part.
    EXPECT_EQ(
        std::vector<double>(gradients[0].args.begin(), gradients[0].args.begin() + 8),
        (std::vector<double>{0, plot.maxY(), 0, plot.minY(), dark.red, dark.green, dark.blue, 1}));
    const auto fills = ctx.opsNamed("fillColor");
    EXPECT_EQ(fills.size(), 45u);
    EXPECT_EQ(fills[0].args, (std::vector<double>{80 / 255.0, 0, 20 / 255.0, 1}));

    auto uniform = std::make_shared<VGUIChartUniformBarSeries>();
    // This series refuses the fading, so its 45 zero points draw nothing again, and even the bar
    // of value 100 stands the full height of the plot.
    uniform->setFadeZeroBars(true);
    EXPECT_FALSE(uniform->fadeZeroBars());
    bars->series = uniform;
    ctx = drawn();
    const auto full = ctx.opsNamed("roundedRect");
    ASSERT_EQ(full.size(), 2u);
    EXPECT_DOUBLE_EQ(full[0].args[3], chart->plotRect().size.height);
}

TEST_F(ChartTest, TimeLabelsComeEverySixHoursInTheirSmallFont) {
    auto axis = std::make_shared<VGUIChartTimeAxisDescriptor>();
    axis->labelFont = WUFont::systemFontOfSize(9);
    axis->axisDescriptorPadding = 1.5;
    chart->setXAxisDescriptor(axis);
    const auto texts = drawn().opsNamed("text");
    ASSERT_EQ(texts.size(), 4u);
    // The locale puts a narrow no-break space before the day period.
    const char* expected[] = {"12\u202FAM", "6\u202FAM", "12\u202FPM", "6\u202FPM"};
    const Rect plot = chart->plotRect();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].text, expected[i]);
        EXPECT_NEAR(texts[i].args[0], plot.minX() + i * 0.25 * plot.size.width, 0.01);
        EXPECT_GE(texts[i].args[1], plot.maxY());
    }
    EXPECT_LT(plot.maxY(), 60 - 9); // room for the labels below the plot
    axis->setAxisSpacing(-1);       // ignored
    axis->setAxisSpacing(12 * 3600);
    EXPECT_EQ(drawn().opsNamed("text").size(), 2u);
}

TEST_F(ChartTest, DashedBackgroundsSpaceTheirLinesInsideTheInsets) {
    VGUIChartDashedBackgroundView dashed(makeRect(0, 0, 100, 40));
    // Five lines have four gaps between them, 100 / 4 = 25 apart, with one on each edge. They
    // stand upright and stop at 38 because the bottom inset takes 2 of the 40.
    dashed.numLines = 5;
    dashed.direction = 1;
    dashed.lineInsets = {0, 0, 2, 0};
    RecordingContext ctx;
    dashed.drawRect(ctx, dashed.bounds());
    const auto moves = ctx.opsNamed("moveTo");
    ASSERT_EQ(moves.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(moves[i].args[0], i * 25.0);
    EXPECT_EQ(ctx.opsNamed("lineTo")[0].args, (std::vector<double>{0, 38}));
    EXPECT_EQ(ctx.opsNamed("lineDash").size(), 1u);

    VGUIChartMultiDashedBackgroundView multi(makeRect(0, 0, 120, 40));
    multi.numLines = 5;
    // Each of the four gaps is 30 wide and split in six, which puts ticks 5 apart and five in a
    // gap, the sixth step being the next main line. The main lines are recorded first, so index 5
    // is the first tick.
    multi.sublineInterval = 6;
    multi.lineWidth = 0.5;
    RecordingContext ticks;
    multi.drawRect(ticks, multi.bounds());
    EXPECT_EQ(ticks.opsNamed("stroke").size(), 5u + 4 * 5);
    EXPECT_DOUBLE_EQ(ticks.opsNamed("moveTo")[5].args[0], 5); // the first tick, an hour on
    EXPECT_EQ(ticks.opsNamed("lineWidth")[0].args, std::vector<double>{0.5});

    // The background sits behind the plot, above the labels unless inset into them.
    auto background = std::make_shared<VGUIChartDashedBackgroundView>();
    chart->setXAxisDescriptor(std::make_shared<VGUIChartTimeAxisDescriptor>());
    chart->setBackgroundView(background);
    chart->layoutIfNeeded();
    EXPECT_LT(background->frame().maxY(), 60);
    chart->labelsInsetChartBackground = true;
    // The flag is a plain field that asks for no layout by itself, and layoutIfNeeded would
    // otherwise have nothing to do.
    chart->setNeedsLayout();
    chart->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(background->frame().maxY(), 60);
}
