#pragma once

#include "activity/app/RGActiveHoursChart.h"
#include "activity/app/RGDetailChartView.h"

#include <vector>

namespace ringdial {

// The stand ring's day chart. While the current hour is not recorded yet a bar for it pulses
// over the chart.
class RGDetailActiveHoursChartView : public RGDetailChartView {
public:
    static constexpr double kPulseDelay = 0.75;
    static constexpr double kPulseDuration = 1.5;
    static constexpr double kPulseFrom = 0.3;
    static constexpr double kPulseTo = 0.6;

    explicit RGDetailActiveHoursChartView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGDetailActiveHoursChartView"; }

    // The page's stand points: y 1 for an hour stood.
    void updateGraphData(RGChartStatistics data) override;
    void updateGraphData(const std::vector<_VTActivityStatisticsStandHourInfo>& infos);
    void
    updateOverlayGraphWithInfoObjects(const std::vector<_VTActivityStatisticsStandHourInfo>& infos);
    void setEasing(double easing) override;

    RGActiveHoursChart& activeHoursChart() const {
        return static_cast<RGActiveHoursChart&>(*chart());
    }
    const std::shared_ptr<RGActiveHoursChart>& activeHoursOverlayChart() const {
        return overlayChart_;
    }
    const std::shared_ptr<platform::ui::WUImageView>& activeHoursOverlaySnapshot() const {
        return overlaySnapshot_;
    }
    bool shouldAnimateOverlay() const { return shouldAnimateOverlay_; }

    void layoutSubviews() override;

private:
    void _animateOverlayWithDelay(double delay);
    void freezeBoth();

    std::shared_ptr<RGActiveHoursChart> overlayChart_;
    std::shared_ptr<platform::ui::WUImageView> overlaySnapshot_;
    bool shouldAnimateOverlay_ = false;
};

} // namespace ringdial
