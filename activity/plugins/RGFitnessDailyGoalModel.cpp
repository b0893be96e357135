#include "activity/plugins/RGFitnessDailyGoalModel.h"

#include <chrono>

namespace ringfeed {

using platform::Array;
using platform::Dictionary;

namespace {

VTActivitySummary::Date chronoDate(platform::Date d) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(d.secondsSinceReference() +
                                          platform::Date::kUnixToReferenceOffset)));
}

Array points(const VGUIChartData& data) {
    Array out;
    for (const auto& p : data)
        out.push_back(Dictionary{{"x", platform::Date::fromSystemClock(p.x)}, {"y", p.y}});
    return out;
}

} // namespace

RGFitnessDailyGoalModel::RGFitnessDailyGoalModel()
    : model_(VTHealthStore::vgui_sharedHealthStoreForSpindra()) {}

uint64_t RGFitnessDailyGoalModel::startCurrentActivitySummaryQuery(SummaryHandler handler) {
    return model_.startCurrentActivitySummaryQueryWithHandler(std::move(handler));
}

void RGFitnessDailyGoalModel::stopCurrentActivitySummaryQuery(uint64_t token) {
    model_.stopCurrentActivitySummaryQueryForClientToken(token);
}

uint64_t RGFitnessDailyGoalModel::startGraphQuery(platform::Date start, platform::Date end,
                                                  double bucketSeconds, GraphHandler handler) {
    auto query = VGUIModel::activityChartQueryForStartDate(
        chronoDate(start), chronoDate(end), bucketSeconds, bucketSeconds,
        [handler](const VGUIChartData& move, const VGUIChartData& exercise,
                  const VGUIChartData& stand, const VGUIChartData&) {
            handler(points(move), points(exercise), points(stand));
        });
    if (!query)
        return 0;
    uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextGraph_++;
        graphs_[id] = query;
    }
    model_.executeQuery(query);
    return id;
}

void RGFitnessDailyGoalModel::stopGraphQuery(uint64_t query) {
    std::shared_ptr<VGUIActivityChartQuery> stopped;
    {
        std::lock_guard lock(mutex_);
        auto it = graphs_.find(query);
        if (it == graphs_.end())
            return;
        stopped = it->second;
        graphs_.erase(it);
    }
    model_.stopQuery(stopped);
}

std::shared_ptr<VTHealthStore> RGFitnessDailyGoalModel::healthStore() const {
    return model_.healthStore();
}

std::string RGFitnessDailyGoalModel::description() const {
    return "<VGUIModel " + model_.healthStore()->databasePath() + ">";
}

} // namespace ringfeed
