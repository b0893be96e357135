#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/health/VTHealthStore.h"
#include "platform/health/VTWorkout.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The wearer's workouts from a date on, grouped by the day they started, fetched again on
// each change of the store; the update handlers run on the provider's queue after each fetch.
class VGUIWorkoutDataProvider : public std::enable_shared_from_this<VGUIWorkoutDataProvider> {
public:
    static std::shared_ptr<VGUIWorkoutDataProvider> create(std::shared_ptr<VTHealthStore> store);
    ~VGUIWorkoutDataProvider();

    void addUpdateHandler(std::function<void()> handler);
    void startFetchingFromDate(VTActivitySummary::Date date);
    // Started that day, in order of start.
    std::vector<VTWorkout> workoutsForDay(int64_t dayIndex) const;

    // Writes one (the fixtures); false when the store cannot take it.
    static bool saveWorkout(VTHealthStore& store, const VTWorkout& workout);

private:
    explicit VGUIWorkoutDataProvider(std::shared_ptr<VTHealthStore> store);
    void fetch();

    std::shared_ptr<VTHealthStore> store_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    mutable std::mutex mutex_;
    std::optional<VTActivitySummary::Date> from_;
    int notifyToken_ = -1;
    std::vector<std::function<void()>> handlers_;
    std::map<int64_t, std::vector<VTWorkout>> byDay_;
};
