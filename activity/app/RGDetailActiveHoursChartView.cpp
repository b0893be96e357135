/*
 * Draws the stand hours in the base chart and, in a second chart laid exactly over it, a bar for
 * the current hour while the data has no entry for that hour. Each update shows both live charts,
 * drops their pictures and queues freezeBoth on the main queue, which puts a fresh picture in
 * place of each. The pulse runs on the overlay's picture, not on the live overlay, so it has to be
 * started again whenever that picture is replaced; shouldAnimateOverlay_ carries the wish for it
 * from the update to the freeze.
 */
#include "activity/app/RGDetailActiveHoursChartView.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/JXCalendar.h"

namespace ringdial {

using platform::ui::Rect;
using platform::ui::WUView;
using HourInfo = _VTActivityStatisticsStandHourInfo;

namespace {

// The page's points say 1 for an hour stood; the chart draws the hours whose state is 0.
std::vector<HourInfo> hourInfosFromPoints(const RGChartStatistics& data) {
    std::vector<HourInfo> infos;
    if (!data)
        return infos;
    for (const auto& point : *data)
        infos.emplace_back(point.x, HourInfo::State(point.y >= 1 ? 0 : 1));
    return infos;
}

VTActivitySummary::Date startOfCurrentHour() {
    const auto calendar = platform::JXCalendar::currentCalendar();
    const auto now = platform::Date::fromSystemClock(platform::Clock::wallNow());
    const unsigned units = platform::JXCalendarUnitEra | platform::JXCalendarUnitYear |
                           platform::JXCalendarUnitMonth | platform::JXCalendarUnitDay |
                           platform::JXCalendarUnitHour;
    // Rebuilding the date from era down to hour drops minutes and seconds, so 14:37:20 becomes
    // 14:00:00. If the calendar cannot build it, the unrounded time is used.
    const auto hour = calendar->dateFromComponents(calendar->components(units, now)).value_or(now);
    return VTActivitySummary::Date(std::chrono::duration_cast<VTActivitySummary::Date::duration>(
        std::chrono::duration<double>(hour.unixSeconds())));
}

} // namespace

RGDetailActiveHoursChartView::RGDetailActiveHoursChartView(Rect frame)
    : RGDetailChartView(frame, std::make_shared<RGActiveHoursChart>()) {}

void RGDetailActiveHoursChartView::updateGraphData(RGChartStatistics data) {
    countUpdate();
    // Kept so the page can tell the same statistics again.
    activeHoursChart().setGraphData(data);
    // Picks the overload for hour infos, which does not count, so one call here is one counted
    // update.
    updateGraphData(hourInfosFromPoints(data));
}

void RGDetailActiveHoursChartView::updateGraphData(const std::vector<HourInfo>& infos) {
    chart()->setHidden(false);
    activeHoursChart().updateWithActiveHours(infos);
    // The overlay is made with the first data; the layout requested here gives it the chart's
    // frame.
    if (!overlayChart_) {
        overlayChart_ = std::make_shared<RGActiveHoursChart>();
        overlayChart_->setAlpha(1);
        shouldAnimateOverlay_ = false;
        addSubview(overlayChart_);
        setNeedsLayout();
    }
    overlayChart_->setHidden(false);
    updateOverlayGraphWithInfoObjects(infos);
    // The base class keeps its picture in a private slot, so a copy of the pointer takes the view
    // off screen and the slot is then cleared through the setter.
    auto snapshot = chartSnapshot();
    dropSnapshot(snapshot);
    setChartSnapshot(nullptr);
    dropSnapshot(overlaySnapshot_);
    std::weak_ptr<WUView> weak = weak_from_this();
    platform::dispatch::MainQueue::shared()->async([weak] {
        if (auto self = std::static_pointer_cast<RGDetailActiveHoursChartView>(weak.lock()))
            self->freezeBoth();
    });
}

void RGDetailActiveHoursChartView::freezeBoth() {
    auto snapshot = chartSnapshot();
    dropSnapshot(snapshot);
    dropSnapshot(overlaySnapshot_);
    // Both charts need their final frames before they are pictured.
    layoutIfNeeded();
    freeze(*chart(), snapshot);
    setChartSnapshot(snapshot);
    freeze(*overlayChart_, overlaySnapshot_);
    // Each call puts its view above the earlier ones, so the order ends with the darkening view
    // over everything.
    bringSubviewToFront(overlayChart_.get());
    if (overlaySnapshot_)
        bringSubviewToFront(overlaySnapshot_.get());
    bringSubviewToFront(&darkeningView());
    // The pulse belongs on the picture that is shown, not on the one just dropped.
    if (shouldAnimateOverlay_)
        _animateOverlayWithDelay(kPulseDelay);
}

void RGDetailActiveHoursChartView::updateOverlayGraphWithInfoObjects(
    const std::vector<HourInfo>& infos) {
    const auto hour = startOfCurrentHour();
    // Any entry with exactly this hour's time counts as recorded, whatever its state.
    const bool recorded = std::any_of(infos.begin(), infos.end(),
                                      [&](const HourInfo& info) { return info.timeStamp == hour; });
    if (recorded) {
        shouldAnimateOverlay_ = false;
        if (overlaySnapshot_)
            overlaySnapshot_->removeAllAnimations();
        overlayChart_->updateWithActiveHours({});
        return;
    }
    overlayChart_->updateWithActiveHours({HourInfo(hour, HourInfo::State(0))});
    if (!shouldAnimateOverlay_) {
        shouldAnimateOverlay_ = true;
        // On the first update there is no picture yet and this call does nothing; freezeBoth then
        // starts the pulse.
        _animateOverlayWithDelay(kPulseDelay);
        overlayChart_->setAlpha(1);
    }
}

void RGDetailActiveHoursChartView::_animateOverlayWithDelay(double delay) {
    if (!overlaySnapshot_)
        return;
    // The old animation must go first, so that the new one starts from alpha 0.3 and swings to 0.6
    // and back until it is removed.
    overlaySnapshot_->removeAllAnimations();
    overlaySnapshot_->setAlpha(kPulseFrom);
    std::weak_ptr<WUView> weak = overlaySnapshot_;
    WUView::animateWithDuration(kPulseDuration, delay,
                                platform::ui::WUViewAnimationOptionRepeat |
                                    platform::ui::WUViewAnimationOptionAutoreverse,
                                [weak] {
                                    if (auto snapshot = weak.lock())
                                        snapshot->setAlpha(kPulseTo);
                                });
}

void RGDetailActiveHoursChartView::setEasing(double easing) {
    RGDetailChartView::setEasing(easing);
    if (shouldAnimateOverlay_)
        _animateOverlayWithDelay(kPulseDelay);
}

// The base layout runs first because it sets the chart frame that the overlay copies.
void RGDetailActiveHoursChartView::layoutSubviews() {
    RGDetailChartView::layoutSubviews();
    if (overlayChart_)
        overlayChart_->setFrame(chart()->frame());
}

} // namespace ringdial
