#pragma once

#include "platform/foundation/Date.h"
#include "platform/health/VGUIActivityChartQuery.h"
#include "platform/health/VTUnit.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUColor.h"
#include "platform/ui/WUView.h"
#include "platform/ui/fitness/VGUIChartBarSeries.h"
#include "platform/ui/fitness/VGUIChartView.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ringdial {

// The statistics one day chart shows; the same object given again is not drawn again.
using RGChartStatistics = std::shared_ptr<const VGUIChartData>;

// A day's samples in 30-minute buckets, fed to the fitness chart as one bar series. The
// chart's axis is a fixed reference day; the bars stand by today's time of day.
class RGChart : public platform::ui::WUView, public platform::ui::VGUIChartDataSource {
public:
    static constexpr double kBucketSeconds = 1800;
    static constexpr unsigned kBucketNotFound = 2147483647;
    static constexpr double kAxisLabelSpacingSeconds = 6 * 3600;
    // A bucket reading above this is no real half hour: it shows as 0.
    static constexpr double kLargestQuantity = 1e6;
    using BarSeriesFactory = std::function<std::shared_ptr<platform::ui::VGUIChartBarSeries>()>;

    RGChart(const BarSeriesFactory& barSeriesClass, bool enableAxisLabels);
    explicit RGChart(const BarSeriesFactory& barSeriesClass) : RGChart(barSeriesClass, true) {}
    RGChart();
    ~RGChart() override;
    std::string className() const override { return "RGChart"; }

    static std::shared_ptr<platform::ui::WUView> backgroundView();

    const std::shared_ptr<platform::ui::VGUIChartView>& chart() const { return chart_; }
    const std::shared_ptr<platform::ui::VGUIChartBarSeries>& barSeries() const {
        return barSeries_;
    }
    void setGraphData(RGChartStatistics samples);
    const RGChartStatistics& graphData() const { return graphData_; }

    void setBarGradientStartColor(const platform::ui::WUColor& start,
                                  const platform::ui::WUColor& end);
    void setFadedBarColor(const platform::ui::WUColor& color);
    void setBarWidth(float width);
    float defaultMinimumYValue() const { return defaultMinimumYValue_; }
    void setDefaultMinimumYValue(float value) { defaultMinimumYValue_ = value; }
    float defaultMaximumYValue() const { return defaultMaximumYValue_; }
    void setDefaultMaximumYValue(float value) { defaultMaximumYValue_ = value; }
    const std::optional<VTUnit>& chartUnit() const { return chartUnit_; }
    void setChartUnit(VTUnit unit) { chartUnit_ = std::move(unit); }
    bool accumulateFracationalValues() const { return accumulateFracationalValues_; }
    void setAccumulateFracationalValues(bool on) { accumulateFracationalValues_ = on; }
    unsigned numBuckets();
    const std::vector<platform::ui::VGUIChartPointNumeric>& dataPoints() const {
        return dataPoints_;
    }

    int numberOfSeriesInChart(platform::ui::VGUIChartView&) override { return 1; }
    std::shared_ptr<platform::ui::VGUIChartBarSeries>
    chartSeriesAtIndex(platform::ui::VGUIChartView&, int) override {
        return barSeries_;
    }
    int chartNumberOfDataPointsForSeriesAtIndex(platform::ui::VGUIChartView&, int) override;
    platform::ui::VGUIChartPointNumeric chartDataPointAtIndex(platform::ui::VGUIChartView&,
                                                              int index, int) override;
    std::optional<double> defaultOverrideMinYValueInChart(platform::ui::VGUIChartView&) override {
        return defaultMinimumYValue_;
    }
    std::optional<double> defaultOverrideMaxYValueInChart(platform::ui::VGUIChartView&) override {
        return defaultMaximumYValue_;
    }

    void layoutSubviews() override;
    // Runs what the two notifications run; the chart listens for them itself.
    void _significantTimeChangeOccurred() { numBuckets_ = 0; }
    void _currentLocaleChangeOccurred();

protected:
    // Hands the points to the chart view again.
    void reloadChart();

private:
    void _registerForNotifications();
    void _computeNumBuckets();
    platform::Date _bucketDateForIndex(unsigned index) const;
    unsigned _bucketIndexForDate(const platform::Date& date);
    static bool _date(const platform::Date& date, const platform::Date& start,
                      const platform::Date& end);
    void _generateGraphDataFromSamples();
    // The sample in the chart's unit; 0 for what no real sample holds.
    double quantityValue(const ::VGUIChartPointNumeric& sample) const;

    std::shared_ptr<platform::ui::VGUIChartView> chart_;
    std::shared_ptr<platform::ui::VGUIChartBarSeries> barSeries_;
    RGChartStatistics graphData_;
    std::optional<VTUnit> chartUnit_;
    unsigned numBuckets_ = 0;
    platform::Date startOfToday_;
    std::vector<platform::Date> bucketDates_;
    std::vector<platform::ui::VGUIChartPointNumeric> dataPoints_;
    bool accumulateFracationalValues_ = false;
    float defaultMinimumYValue_ = 0, defaultMaximumYValue_ = 0;
    std::vector<platform::notify::NotificationCenter::Token> observers_;
};

} // namespace ringdial
