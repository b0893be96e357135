#pragma once

#include "activity/app/RGChart.h"

#include <vector>

namespace ringdial {

// The stand hours of the day: one full-height bar for each hour info whose state is 0. Infos
// of other days are dropped.
class RGActiveHoursChart : public RGChart {
public:
    // The bars fill a day's width between them.
    static constexpr double kLargeBarWidth = 131.5 / 24;
    static constexpr double kCompactBarWidth = 107.5 / 24;

    RGActiveHoursChart();
    std::string className() const override { return "RGActiveHoursChart"; }
    static std::shared_ptr<platform::ui::WUView> backgroundView();

    void updateWithActiveHours(const std::vector<_VTActivityStatisticsStandHourInfo>& infos);
    const std::vector<_VTActivityStatisticsStandHourInfo>& activeHours() const {
        return activeHours_;
    }

    int chartNumberOfDataPointsForSeriesAtIndex(platform::ui::VGUIChartView&, int) override;
    platform::ui::VGUIChartPointNumeric chartDataPointAtIndex(platform::ui::VGUIChartView&,
                                                              int index, int) override;
    void layoutSubviews() override;

private:
    std::vector<_VTActivityStatisticsStandHourInfo> activeHours_;
    std::vector<platform::ui::VGUIChartPointNumeric> hourPoints_;
};

} // namespace ringdial
