#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/health/VGUIActivityChartQuery.h"
#include "platform/health/VGUIWeeklyGoalModel.h"
#include "platform/health/VTHealthStore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using VGUIClientToken = uint64_t;

// Told nothing yet; the model only keeps who asked.
class VGUIModelObserver {
public:
    virtual ~VGUIModelObserver() = default;
};

// Today's activity as the cache-with-charts query hands it over.
struct VTActivityCache {
    VTActivitySummary summary;
};

// The fitness model over one health store. Its summary query answers on a private serial
// queue of its own: first a placeholder (_isDataLoading, today's index, no values), then
// today's summary, again after every change of the store in any process and at each local
// midnight (with the new day's index). After stop, its handler is not called again. The
// cache-with-charts query works the same way, without a placeholder: today's cache and its
// move, exercise and stand statistics (VGUIActivityChartQuery, half-hour buckets).
class VGUIModel {
public:
    using SummaryHandler = std::function<void(const VTActivitySummary&)>;
    using CacheHandler =
        std::function<void(const VTActivityCache&, const VGUIChartData& moveStats,
                           const VGUIChartData& exerciseStats, const VGUIChartData& standStats)>;

    explicit VGUIModel(std::shared_ptr<VTHealthStore> store);
    ~VGUIModel();

    const std::shared_ptr<VTHealthStore>& healthStore() const { return store_; }
    const std::shared_ptr<VGUIWeeklyGoalModel>& weeklyGoalModel() const { return goals_; }

    VGUIClientToken startCurrentActivitySummaryQueryWithHandler(SummaryHandler handler);
    void stopCurrentActivitySummaryQueryForClientToken(VGUIClientToken token);

    VGUIClientToken startCurrentActivityCacheWithChartsQueryWithHandler(CacheHandler handler);
    void stopCurrentActivityCacheWithGraphsQueryForClientToken(VGUIClientToken token);

    // One answer, on the model's queue, once executed; none once stopped.
    static std::shared_ptr<VGUIActivityChartQuery>
    activityChartQueryForStartDate(VTActivitySummary::Date start, VTActivitySummary::Date end,
                                   double moveintervalSize, double exerciseIntervalSize,
                                   VGUIActivityChartQuery::Handler handler);
    void executeQuery(const std::shared_ptr<VGUIActivityChartQuery>& query);
    void stopQuery(const std::shared_ptr<VGUIActivityChartQuery>& query);

    // Recorded only: the stand-in reads the whole day each time.
    void setCurrentActivitySummaryQueryCollectionIntervalOverrides(
        const std::map<std::string, double>& seconds);
    std::map<std::string, double> currentActivitySummaryQueryCollectionIntervalOverrides() const;

    // The weekly summary dictionary (VTWeeklySummaryInfo.h) of the fitness week holding `date`,
    // handed to `completion` on the model's queue.
    void weeklySummaryInfoForDate(VTActivitySummary::Date date,
                                  std::function<void(const platform::Dictionary&)> completion);

    void addObserver(const std::shared_ptr<VGUIModelObserver>& observer);
    void removeObserver(const std::shared_ptr<VGUIModelObserver>& observer);
    size_t observerCount() const;

private:
    struct SummaryQuery;

    VGUIClientToken startLiveQuery(const std::string& name,
                                   std::function<void(bool, const std::atomic<bool>&)> emit);
    static void deliver(const std::shared_ptr<SummaryQuery>& query);
    static void armMidnight(const std::shared_ptr<SummaryQuery>& query);

    std::shared_ptr<VTHealthStore> store_;
    std::shared_ptr<VGUIWeeklyGoalModel> goals_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    mutable std::mutex mutex_;
    VGUIClientToken nextToken_ = 1;
    std::map<VGUIClientToken, std::shared_ptr<SummaryQuery>> summaryQueries_;
    std::map<std::string, double> intervalOverrides_;
    std::vector<std::weak_ptr<VGUIModelObserver>> observers_;
};
