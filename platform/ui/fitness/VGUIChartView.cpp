/*
 * Draws a chart of one day from points that a data source supplies. reloadData copies the series
 * and works out the y range; drawRect then uses only those copies, so new data shows only after
 * another reloadData. plotRect leaves room for the labels and insets, and both bars and labels are
 * placed inside its width. Bars stand by their own time of day, labels by their place between the
 * start and end dates.
 */
#include "platform/ui/fitness/VGUIChartView.h"

#include "platform/log/Logger.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unicode/calendar.h>

namespace platform::ui {

namespace {

const platform::log::Logger& chartLog() {
    static const platform::log::Logger log("com.velbin.fitnessui", "chart");
    return log;
}

// The start of the day holding `unixMs`, and the start of the next, in the process's zone.
std::pair<double, double> dayAround(double unixMs) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(status));
    // Without a calendar, the day is taken to begin at the given moment and last 24 hours, so
    // fractionOfDay gives 0.
    if (U_FAILURE(status))
        return {unixMs, unixMs + 86400000.0};
    cal->setTime(unixMs, status);
    cal->set(UCAL_HOUR_OF_DAY, 0);
    cal->set(UCAL_MINUTE, 0);
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    const double start = cal->getTime(status);
    // Adding a calendar day rather than 24 hours keeps days right when the clocks change and a day
    // has 23 or 25 hours.
    cal->add(UCAL_DATE, 1, status);
    return {start, cal->getTime(status)};
}

} // namespace

VGUIChartView::VGUIChartView(const platform::Date& start, const platform::Date& end)
    : start_(start), end_(end) {}

void VGUIChartView::setBackgroundView(std::shared_ptr<WUView> view) {
    // The old background leaves first, so that front() below can't be the view being replaced.
    if (background_)
        background_->removeFromSuperview();
    background_ = std::move(view);
    if (background_)
        insertSubviewBelow(background_, subviews().empty() ? nullptr : subviews().front().get());
    setNeedsLayout();
}

void VGUIChartView::setXAxisDescriptor(std::shared_ptr<VGUIChartTimeAxisDescriptor> axis) {
    axis_ = std::move(axis);
    setNeedsLayout();
    setNeedsDisplay();
}

double VGUIChartView::fractionOfDay(const platform::Date& date) {
    const double ms = date.unixSeconds() * 1000.0;
    const auto [start, end] = dayAround(ms);
    // Noon on a 24-hour day gives 0.5; noon on a day that lost an hour in the morning gives 11/23,
    // about 0.48.
    return end > start ? (ms - start) / (end - start) : 0;
}

void VGUIChartView::reloadData() {
    // Clearing comes before the source is asked, so a chart whose source is gone ends up empty.
    // The locked pointer keeps the source alive for the whole reload.
    series_.clear();
    auto source = dataSource.lock();
    const int count = source ? std::max(0, source->numberOfSeriesInChart(*this)) : 0;
    // Both ends begin at 0, so with no overrides bars are measured from zero, not from the
    // smallest value.
    minY_ = 0;
    maxY_ = 0;
    for (int s = 0; s < count; ++s) {
        Series series{source->chartSeriesAtIndex(*this, s), {}};
        const int points = std::max(0, source->chartNumberOfDataPointsForSeriesAtIndex(*this, s));
        for (int i = 0; i < points; ++i) {
            VGUIChartPointNumeric p = source->chartDataPointAtIndex(*this, i, s);
            // One NaN or infinity would spoil the scaling, so that point is dropped and the rest
            // of the series kept.
            if (!std::isfinite(p.yValue())) {
                chartLog().error("Skipping point %d of series %d: its value is not finite", i, s);
                continue;
            }
            maxY_ = std::max(maxY_, p.yValue());
            series.points.push_back(p);
        }
        // drawRect calls through bars without a null check, so a series without bars must not get
        // in.
        if (series.bars)
            series_.push_back(std::move(series));
    }
    if (source) {
        // The minimum replaces the 0, while the maximum can only raise the top: with a data peak
        // of 80, an override of 100 gives 100 and one of 50 leaves 80.
        if (auto min = source->defaultOverrideMinYValueInChart(*this); min && std::isfinite(*min))
            minY_ = *min;
        if (auto max = source->defaultOverrideMaxYValueInChart(*this); max && std::isfinite(*max))
            maxY_ = std::max(maxY_, *max);
    }
    setNeedsDisplay();
}

double VGUIChartView::labelHeight() const {
    return axis_ ? axis_->labelFont.lineHeight() + axis_->axisDescriptorPadding : 0;
}

Rect VGUIChartView::plotRect() const {
    Rect r = bounds();
    // With bounds 100 high, labels of 12 and a y inset of 8, the plot starts at 8 and is 80 high
    // before the series insets. Each step stops at zero, so a small view can't get a negative
    // height here.
    r.size.height = std::max(0.0, r.size.height - labelHeight());
    r.origin.y += yAxisEdgeInset;
    r.size.height = std::max(0.0, r.size.height - yAxisEdgeInset);
    return WUEdgeInsetsInsetRect(r, seriesEdgeInsets);
}

void VGUIChartView::layoutSubviews() {
    if (!background_)
        return;
    Rect area = bounds();
    if (!labelsInsetChartBackground)
        area.size.height = std::max(0.0, area.size.height - labelHeight());
    background_->setFrame(area);
}

void VGUIChartView::drawRect(gfx::Context& ctx, Rect) {
    const Rect plot = plotRect();
    // A range with no height shows every bar at the bottom rather than dividing by nothing.
    const double range = maxY_ - minY_;
    for (const Series& s : series_) {
        for (const auto& p : s.points) {
            const double x = plot.minX() + fractionOfDay(p.xValue()) * plot.size.width;
            // In a range of 20 to 100, a value of 40 scales to 0.25. Zero is passed on separately,
            // from the raw value, because a scaled 0 may just mean the minimum.
            const double scaled = range > 0 ? (p.yValue() - minY_) / range : 0;
            s.bars->drawBar(ctx, plot, x, scaled, p.yValue() == 0);
        }
    }
    drawLabels(ctx, plot);
}

void VGUIChartView::drawLabels(gfx::Context& ctx, const Rect& plot) const {
    if (!axis_)
        return;
    const double span = end_.secondsSinceReference() - start_.secondsSinceReference();
    // An empty or reversed interval has no places for labels, and a span of 0 would divide by zero
    // below.
    if (span <= 0)
        return;
    // labelHeight() includes the padding, so adding it back leaves the gap above the text and
    // exactly one line height below y.
    const double y = bounds().maxY() - labelHeight() + axis_->axisDescriptorPadding;
    for (const auto& label : axis_->labelsForInterval(start_, end_)) {
        // For a day with six-hour steps, f runs 0, 0.25, 0.5, 0.75 and 1, and the last is dropped.
        const double f =
            (label.date.secondsSinceReference() - start_.secondsSinceReference()) / span;
        if (f >= 1) // the day's end is the next day's start: no label there
            continue;
        gfx::TextRun run;
        run.text = label.text;
        run.fontDescription = axis_->labelFont.pangoDescription();
        run.fontFeatures = axis_->labelFont.openTypeFeatures();
        run.color = axis_->unhighlightedLabelColor;
        run.origin = {plot.minX() + f * plot.size.width, y};
        ctx.drawText(run);
    }
}

} // namespace platform::ui
