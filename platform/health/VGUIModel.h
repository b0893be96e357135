#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/health/VGUIWeeklyGoalModel.h"
#include "platform/health/VTHealthStore.h"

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

// The fitness model over one health store. Its summary query answers on a private serial
// queue of its own: first a placeholder (_isDataLoading, today's index, no values), then
// today's summary, again after every change of the store in any process and at each local
// midnight (with the new day's index). After stop, its handler is not called again.
class VGUIModel {
public:
    using SummaryHandler = std::function<void(const VTActivitySummary&)>;

    explicit VGUIModel(std::shared_ptr<VTHealthStore> store);
    ~VGUIModel();

    const std::shared_ptr<VTHealthStore>& healthStore() const { return store_; }
    const std::shared_ptr<VGUIWeeklyGoalModel>& weeklyGoalModel() const { return goals_; }

    VGUIClientToken startCurrentActivitySummaryQueryWithHandler(SummaryHandler handler);
    void stopCurrentActivitySummaryQueryForClientToken(VGUIClientToken token);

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
