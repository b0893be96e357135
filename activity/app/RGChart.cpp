/*
 * Turns a day's samples into half-hour bars and shows them in a chart view that the class both
 * owns and feeds. Setting the samples rebuilds the points and then reloads the chart, which calls
 * back for the count and for one point at a time. The bucket count is worked out on first need and
 * dropped on a significant time change. The unit and the fraction setting are read only while
 * points are built, so a change to either shows after the next setGraphData.
 */
#include "activity/app/RGChart.h"

#include "platform/app/WUApplication.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/health/VTFitnessWeek.h"
#include "platform/health/VTQuantity.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIChartDashedBackgroundView.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <cmath>

namespace ringdial {

using platform::Date;
using platform::ui::VGUIChartBarSeries;
using platform::ui::VGUIChartTimeAxisDescriptor;
using platform::ui::VGUIChartView;
using platform::ui::WUColor;
using platform::ui::WUScreen;
using platform::ui::WUView;
using ChartPoint = platform::ui::VGUIChartPointNumeric;

namespace {

// A fraction this close to a whole one counts as it.
constexpr double kRoundUpMargin = 0.01;
// A final carry above this adds one to the last bar.
constexpr double kFinalCarry = 0.7;
const WUColor kAxisLabelColor = WUColor::rgb(170, 170, 170);

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}

// 12 January 2010, the day every chart's axis stands for.
std::pair<Date, Date> referenceDay() {
    const auto calendar = platform::JXCalendar::currentCalendar();
    platform::JXDateComponents day;
    day.year = 2010;
    day.month = 1;
    day.day = 12;
    const Date start = calendar->startOfDayForDate(calendar->dateFromComponents(day).value());
    const Date next = calendar->dateByAddingUnit(platform::JXCalendarUnitDay, 1, start).value();
    // Ends one second before the next midnight, so the axis stays within a single day.
    return {start, Date(next.secondsSinceReference() - 1)};
}

Date dateOf(std::chrono::system_clock::time_point t) {
    return Date::fromSystemClock(t);
}

} // namespace

RGChart::RGChart() : RGChart([] { return std::make_shared<VGUIChartBarSeries>(); }, true) {}

RGChart::RGChart(const BarSeriesFactory& barSeriesClass, bool enableAxisLabels)
    : WUView(platform::ui::Rect{}) {
    _registerForNotifications();
    const auto [start, end] = referenceDay();
    chart_ = std::make_shared<VGUIChartView>(start, end);
    chart_->yAxisEdgeInset = largeVariant() ? 6 : 8;
    chart_->labelsInsetChartBackground = false;
    auto background = backgroundView();
    if (auto* dashed = dynamic_cast<platform::ui::VGUIChartDashedBackgroundView*>(background.get()))
        dashed->lineInsets = {0, 0, 2, 0};
    chart_->setBackgroundView(background);
    barSeries_ = barSeriesClass();
    setBarWidth(largeVariant() ? 2 : 1.5);
    barSeries_->setFadeZeroBars(true); // taken only by series that fade
    addSubview(chart_);
    // Without labels the chart gets no axis descriptor from here, which is why the locale handler
    // tests for one.
    if (enableAxisLabels) {
        auto axis = std::make_shared<VGUIChartTimeAxisDescriptor>();
        axis->highlightedLabelColor = kAxisLabelColor;
        axis->unhighlightedLabelColor = kAxisLabelColor;
        axis->textStyle = 2;
        axis->labelFont = platform::ui::vu_fontWithStraightSidedNumbers(
            platform::ui::WUFont::systemFontOfSize(9));
        axis->setAxisSpacing(kAxisLabelSpacingSeconds);
        axis->axisDescriptorPadding = largeVariant() ? 2 : 1.5;
        chart_->setXAxisDescriptor(axis);
    }
}

RGChart::~RGChart() {
    for (auto token : observers_)
        platform::notify::NotificationCenter::defaultCenter().removeObserver(token);
}

void RGChart::_registerForNotifications() {
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    // Removed in the destructor, so the raw pointer never outlives the chart.
    observers_.push_back(center.addObserver(
        platform::app::WUApplicationSignificantTimeChangeNotification,
        [this](const platform::Dictionary&) { _significantTimeChangeOccurred(); }));
    observers_.push_back(center.addObserver(
        platform::app::JXCurrentLocaleDidChangeNotification,
        [this](const platform::Dictionary&) { _currentLocaleChangeOccurred(); }));
}

std::shared_ptr<WUView> RGChart::backgroundView() {
    auto background = std::make_shared<platform::ui::VGUIChartDashedBackgroundView>();
    background->numLines = 5;
    background->direction = 1;
    background->color = WUColor::white().withAlpha(0.15);
    return background;
}

void RGChart::setBarGradientStartColor(const WUColor& start, const WUColor& end) {
    barSeries_->barGradient = platform::ui::VGUIMetricColors::newGradientForStartColor(start, end);
}

void RGChart::setFadedBarColor(const WUColor& color) {
    barSeries_->fadedBarColor = color;
}

void RGChart::setBarWidth(float width) {
    barSeries_->setBarWidth(width);
    // Half the width rounds the bar ends fully: a width of 2 gives a radius of 1.
    barSeries_->roundedCornerRadius = width / 2;
}

void RGChart::layoutSubviews() {
    WUView::layoutSubviews();
    // The view is built with an empty rectangle, so the chart takes its size from here.
    chart_->setFrame(bounds());
}

void RGChart::_currentLocaleChangeOccurred() {
    // Labels cached for the old locale have to go before the chart is laid out and drawn again.
    if (chart_->xAxisDescriptor())
        chart_->xAxisDescriptor()->invalidateCaches();
    chart_->setNeedsLayout();
    chart_->setNeedsDisplay();
}

unsigned RGChart::numBuckets() {
    // 0 means not counted yet, so resetting the field to 0 is enough to force a new count.
    if (numBuckets_ == 0)
        _computeNumBuckets();
    return numBuckets_;
}

void RGChart::_computeNumBuckets() {
    const auto now = platform::Clock::wallNow();
    startOfToday_ = dateOf(vt_startOfDateByAddingDays(0, now));
    const Date tomorrow = dateOf(vt_startOfDateByAddingDays(1, now));
    // Measured from midnight to midnight, so a clock change counts: 24 hours give 86400 / 1800 =
    // 48 buckets, 23 hours give 46 and 25 give 50.
    const double seconds = tomorrow.secondsSinceReference() - startOfToday_.secondsSinceReference();
    numBuckets_ = seconds > 0 ? unsigned(seconds / kBucketSeconds) : 0;
}

Date RGChart::_bucketDateForIndex(unsigned index) const {
    return Date(startOfToday_.secondsSinceReference() + index * kBucketSeconds);
}

bool RGChart::_date(const Date& date, const Date& start, const Date& end) {
    // The start belongs to the bucket and the end to the next one, so no date falls into two. On a
    // 24-hour day 10:30 sharp goes to bucket 21, not 20.
    return start <= date && date < end;
}

unsigned RGChart::_bucketIndexForDate(const Date& date) {
    const unsigned count = numBuckets();
    for (unsigned i = 0; i < count; ++i) {
        if (_date(date, _bucketDateForIndex(i), _bucketDateForIndex(i + 1)))
            return i;
    }
    return kBucketNotFound;
}

double RGChart::quantityValue(const ::VGUIChartPointNumeric& sample) const {
    double v = sample.y;
    // The limit is tested before the unit conversion, so it applies to the sample as delivered.
    // Exactly 1e6 still passes.
    if (!std::isfinite(v) || v < 0 || v > kLargestQuantity)
        return 0;
    // Energy comes in kilocalories; the chart may show another energy unit.
    if (chartUnit_ && chartUnit_->dimension() == VTUnit::kilocalorieUnit().dimension())
        v = VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), v)
                .doubleValueForUnit(*chartUnit_);
    return std::isfinite(v) ? v : 0;
}

void RGChart::_generateGraphDataFromSamples() {
    const unsigned count = numBuckets();
    // Today, even when the count was made on an earlier day.
    startOfToday_ = dateOf(vt_startOfDateByAddingDays(0, platform::Clock::wallNow()));
    bucketDates_.clear();
    dataPoints_.clear();
    for (unsigned i = 0; i < count; ++i) {
        bucketDates_.push_back(_bucketDateForIndex(i));
        ChartPoint point;
        point.setXValue(bucketDates_.back());
        point.setYValue(0);
        dataPoints_.push_back(point);
    }
    double carry = 0;
    // Null samples leave a full day of zero points.
    if (graphData_) {
        for (const auto& sample : *graphData_) {
            const double v = quantityValue(sample);
            double w = std::floor(v);
            // With accumulation on, fractions move on to later samples. For 1.6 then 2.5, the
            // first shows 1 and carries 0.6; the second makes 1.1, shows 3 and carries 0.1. With
            // it off, the carry stays 0 and each value is just rounded down.
            const double f = accumulateFracationalValues_ ? carry + (v - w) : carry;
            if (f < 1 && 1 - f >= kRoundUpMargin) {
                carry = f;
            } else {
                w += 1;
                // A sum just short of 1, such as 0.995, also lands here; max keeps the carry from
                // turning negative.
                carry = std::max(f - 1, 0.0);
            }
            const unsigned bucket = _bucketIndexForDate(dateOf(sample.x));
            // The not-found index is far larger than the point count, so a sample outside today
            // draws no bar, though its fraction has already joined the carry. A later sample in
            // the same bucket replaces the earlier value.
            if (bucket < dataPoints_.size())
                dataPoints_[bucket].setYValue(w);
        }
    }
    if (accumulateFracationalValues_ && carry > kFinalCarry) {
        // Searches back from the end of the day for a bar of at least 1, so an empty half hour
        // doesn't gain a bar. A leftover of 0.8 turns a last bar of 4 into 5; with no such bar it
        // is dropped.
        for (auto it = dataPoints_.rbegin(); it != dataPoints_.rend(); ++it) {
            if (int64_t(it->yValue()) >= 1) {
                it->setYValue(it->yValue() + 1);
                break;
            }
        }
    }
}

void RGChart::setGraphData(RGChartStatistics samples) {
    graphData_ = std::move(samples);
    // The points must be rebuilt before the reload, since the chart reads them back through the
    // data source calls.
    _generateGraphDataFromSamples();
    reloadChart();
}

void RGChart::reloadChart() {
    // Set here and not in the constructor, where no shared pointer to this object exists yet and
    // the lock would fail.
    if (auto self = weak_from_this().lock())
        chart_->dataSource = std::static_pointer_cast<RGChart>(self);
    chart_->reloadData();
}

int RGChart::chartNumberOfDataPointsForSeriesAtIndex(VGUIChartView&, int) {
    return int(numBuckets());
}

ChartPoint RGChart::chartDataPointAtIndex(VGUIChartView&, int index, int) {
    // The count can be made anew after a time change while the points are still the old ones, so
    // an index past the end gets a default point.
    return index >= 0 && size_t(index) < dataPoints_.size() ? dataPoints_[size_t(index)]
                                                            : ChartPoint();
}

} // namespace ringdial
