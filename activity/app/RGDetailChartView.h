#pragma once

#include "platform/health/VGUIActivityChartQuery.h"
#include "platform/health/VTUnit.h"
#include "platform/ui/WUColor.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <memory>
#include <optional>

namespace ringdial {

// The statistics one day chart shows; the same object given again is not drawn again.
using RGChartStatistics = std::shared_ptr<const VGUIChartData>;

// The tile of one ring's day chart. Until its drawing lands it keeps how it was set up and
// the statistics it was given.
class RGDetailChartView : public platform::ui::VGUITileView {
public:
    struct Chart {
        std::optional<platform::ui::WUColor> barGradientStartColor, barGradientEndColor;
        std::optional<platform::ui::WUColor> fadedBarColor;
        std::optional<double> defaultMinimumYValue, defaultMaximumYValue;
        std::optional<VTUnit> chartUnit;
        bool accumulateFracationalValues = false;
        RGChartStatistics graphData;
    };
    std::string className() const override { return "RGDetailChartView"; }
    Chart& chart() { return chart_; }
    void updateGraphData(RGChartStatistics data) {
        chart_.graphData = std::move(data);
        ++updates_;
    }
    int graphDataUpdates() const { return updates_; }

private:
    Chart chart_;
    int updates_ = 0;
};

} // namespace ringdial
