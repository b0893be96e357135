#pragma once

#include "activity/app/RGChart.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <memory>

namespace ringdial {

// The tile of one ring's day chart. Once the chart has drawn a frozen picture of it stands in
// its place, so scrolling does not draw the chart again.
class RGDetailChartView : public platform::ui::VGUITileView {
public:
    explicit RGDetailChartView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGDetailChartView"; }

    const std::shared_ptr<RGChart>& chart() const { return chart_; }
    // Draws the statistics and freezes them on the next turn of the main queue.
    virtual void updateGraphData(RGChartStatistics data);
    int graphDataUpdates() const { return updates_; }
    const std::shared_ptr<platform::ui::WUImageView>& chartSnapshot() const {
        return chartSnapshot_;
    }
    void setChartSnapshot(std::shared_ptr<platform::ui::WUImageView> snapshot) {
        chartSnapshot_ = std::move(snapshot);
    }

    void layoutSubviews() override;

protected:
    RGDetailChartView(platform::ui::Rect frame, std::shared_ptr<RGChart> chart);
    void countUpdate() { ++updates_; }
    // The live view's place taken by its picture; false when none could be made.
    bool freeze(platform::ui::WUView& live, std::shared_ptr<platform::ui::WUImageView>& slot);
    static void dropSnapshot(std::shared_ptr<platform::ui::WUImageView>& slot);

private:
    std::shared_ptr<RGChart> chart_;
    std::shared_ptr<platform::ui::WUImageView> chartSnapshot_;
    int updates_ = 0;
};

} // namespace ringdial
