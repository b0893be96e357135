#pragma once

#include "platform/foundation/Date.h"
#include "platform/ui/WUView.h"
#include "platform/ui/fitness/VGUIChartBarSeries.h"
#include "platform/ui/fitness/VGUIChartPointNumeric.h"
#include "platform/ui/fitness/VGUIChartTimeAxisDescriptor.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {

class VGUIChartView;

class VGUIChartDataSource {
public:
    virtual ~VGUIChartDataSource() = default;
    virtual int numberOfSeriesInChart(VGUIChartView&) = 0;
    virtual std::shared_ptr<VGUIChartBarSeries> chartSeriesAtIndex(VGUIChartView&, int) = 0;
    virtual int chartNumberOfDataPointsForSeriesAtIndex(VGUIChartView&, int series) = 0;
    virtual VGUIChartPointNumeric chartDataPointAtIndex(VGUIChartView&, int index, int series) = 0;
    // The y range to show at least; the data may stretch the top.
    virtual std::optional<double> defaultOverrideMinYValueInChart(VGUIChartView&) {
        return std::nullopt;
    }
    virtual std::optional<double> defaultOverrideMaxYValueInChart(VGUIChartView&) {
        return std::nullopt;
    }
};

// A day chart. Its interval is one day; each point stands by its time of day (the fraction
// of its own day gone), whatever day it falls on, so today's samples show on a chart made
// for a fixed day. Time labels run under the plot.
class VGUIChartView : public WUView {
public:
    VGUIChartView(const platform::Date& start, const platform::Date& end);
    std::string className() const override { return "VGUIChartView"; }

    const platform::Date& startDate() const { return start_; }
    const platform::Date& endDate() const { return end_; }
    std::weak_ptr<VGUIChartDataSource> dataSource;
    double yAxisEdgeInset = 0;
    bool labelsInsetChartBackground = false;
    WUEdgeInsets seriesEdgeInsets;
    const std::shared_ptr<WUView>& backgroundView() const { return background_; }
    void setBackgroundView(std::shared_ptr<WUView> view);
    const std::shared_ptr<VGUIChartTimeAxisDescriptor>& xAxisDescriptor() const { return axis_; }
    void setXAxisDescriptor(std::shared_ptr<VGUIChartTimeAxisDescriptor> axis);

    // Asks the data source again.
    void reloadData();
    // Where the bars stand, in bounds coordinates.
    Rect plotRect() const;
    // 0 at the start of a point's day, 1 at its end.
    static double fractionOfDay(const platform::Date& date);

    void layoutSubviews() override;
    void drawRect(gfx::Context& ctx, Rect rect) override;

private:
    struct Series {
        std::shared_ptr<VGUIChartBarSeries> bars;
        std::vector<VGUIChartPointNumeric> points;
    };
    double labelHeight() const;
    void drawLabels(gfx::Context& ctx, const Rect& plot) const;

    platform::Date start_, end_;
    std::shared_ptr<WUView> background_;
    std::shared_ptr<VGUIChartTimeAxisDescriptor> axis_;
    std::vector<Series> series_;
    double minY_ = 0, maxY_ = 0;
};

} // namespace platform::ui
