#pragma once

#include "activity/plugins/RGDailyGoalModel.h"
#include "platform/health/VGUIModel.h"

#include <map>
#include <mutex>

namespace ringfeed {

// The daily-goal model over the platform's fitness model on the shared health store.
class RGFitnessDailyGoalModel : public RGDailyGoalModel {
public:
    RGFitnessDailyGoalModel();

    uint64_t startCurrentActivitySummaryQuery(SummaryHandler handler) override;
    void stopCurrentActivitySummaryQuery(uint64_t token) override;
    uint64_t startGraphQuery(platform::Date start, platform::Date end, double bucketSeconds,
                             GraphHandler handler) override;
    void stopGraphQuery(uint64_t query) override;
    std::shared_ptr<VTHealthStore> healthStore() const override;
    std::string description() const override;

private:
    VGUIModel model_;
    std::mutex mutex_;
    uint64_t nextGraph_ = 1;
    std::map<uint64_t, std::shared_ptr<VGUIActivityChartQuery>> graphs_;
};

} // namespace ringfeed
