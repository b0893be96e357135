#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/health/VTActivitySummary.h"
#include "platform/health/VTHealthStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ringfeed {

// The fitness model as the daily-goal engine uses it: today's live summary query and one-shot
// day graphs. Handlers run on the model's own queue, never the caller's.
class RGDailyGoalModel {
public:
    using SummaryHandler = std::function<void(const VTActivitySummary&)>;
    // The day's move, exercise and stand graphs, each [{"x": date, "y": amount}...].
    using GraphHandler =
        std::function<void(const platform::Array& move, const platform::Array& exercise,
                           const platform::Array& stand)>;

    virtual ~RGDailyGoalModel() = default;
    // A token, never 0; the handler may be called many times until stopped.
    virtual uint64_t startCurrentActivitySummaryQuery(SummaryHandler handler) = 0;
    virtual void stopCurrentActivitySummaryQuery(uint64_t token) = 0;
    // A query id, never 0: one answer once it has run, none once stopped.
    virtual uint64_t startGraphQuery(platform::Date start, platform::Date end, double bucketSeconds,
                                     GraphHandler handler) = 0;
    virtual void stopGraphQuery(uint64_t query) = 0;
    virtual std::shared_ptr<VTHealthStore> healthStore() const = 0;
    virtual std::string description() const = 0;
};

} // namespace ringfeed
