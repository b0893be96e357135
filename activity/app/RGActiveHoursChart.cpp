/*
 * Draws the day's stand hours as bars on the shared chart base. An update keeps the infos stamped
 * today, turns each into a point and reloads the chart, which reads the points back through the
 * two data source overrides. Layout picks bar width by screen variant.
 */
#include "activity/app/RGActiveHoursChart.h"

#include "platform/dispatch/Clock.h"
#include "platform/health/VTFitnessWeek.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIChartMultiDashedBackgroundView.h"
#include "platform/ui/fitness/VGUIChartUniformBarSeries.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

namespace ringdial {

using platform::ui::VGUIChartView;
using platform::ui::WUScreen;
using ChartPoint = platform::ui::VGUIChartPointNumeric;

namespace {

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}

} // namespace

RGActiveHoursChart::RGActiveHoursChart()
    : RGChart([] { return std::make_shared<platform::ui::VGUIChartUniformBarSeries>(); }, true) {
    chart()->setBackgroundView(backgroundView());
    const auto& colors = platform::ui::VGUIMetricColors::sedentaryColors();
    setBarGradientStartColor(colors.gradientDarkColor, colors.gradientLightColor);
}

std::shared_ptr<platform::ui::WUView> RGActiveHoursChart::backgroundView() {
    auto background = std::make_shared<platform::ui::VGUIChartMultiDashedBackgroundView>(
        platform::ui::Rect{{0, 0}, {largeVariant() ? 33.0 : 30.0, 1}});
    background->lineWidth = 0.5;
    background->lineInsets = {0, 0, 2, 0};
    background->numLines = 5;
    background->sublineInterval = 6;
    background->backgroundIsTransparent = true;
    return background;
}

void RGActiveHoursChart::updateWithActiveHours(
    const std::vector<_VTActivityStatisticsStandHourInfo>& infos) {
    // An hour of another day would stand at its time of day on today's chart.
    const auto now = platform::Clock::wallNow();
    // Both bounds come from one reading of the clock, so they name the same day even when midnight
    // passes in between. The range is half-open: an info stamped exactly at the next midnight is
    // dropped.
    const auto today = vt_startOfDateByAddingDays(0, now);
    const auto tomorrow = vt_startOfDateByAddingDays(1, now);
    activeHours_.clear();
    for (const auto& info : infos) {
        if (info.timeStamp >= today && info.timeStamp < tomorrow)
            activeHours_.push_back(info);
    }
    hourPoints_.clear();
    for (const auto& info : activeHours_) {
        ChartPoint point;
        point.setXValue(platform::Date::fromSystemClock(info.timeStamp));
        // Any state but 0 still gets a point, with height 0, so its hour shows no bar.
        point.setYValue(int(info.state) == 0 ? 1 : 0);
        hourPoints_.push_back(point);
    }
    reloadChart();
}

int RGActiveHoursChart::chartNumberOfDataPointsForSeriesAtIndex(VGUIChartView&, int) {
    return int(hourPoints_.size());
}

ChartPoint RGActiveHoursChart::chartDataPointAtIndex(VGUIChartView&, int index, int) {
    // The sign is tested before the cast, as a negative index would turn into a huge size_t.
    return index >= 0 && size_t(index) < hourPoints_.size() ? hourPoints_[size_t(index)]
                                                            : ChartPoint();
}

void RGActiveHoursChart::layoutSubviews() {
    RGChart::layoutSubviews();
    // The header's bar widths as floats: 131.5 / 24 = 5.479 and 107.5 / 24 = 4.479.
    setBarWidth(float(largeVariant() ? 5.479166507720947 : 4.479166507720947));
    chart()->seriesEdgeInsets = {10, 0, 10, 0};
}

} // namespace ringdial
