#pragma once

#include "platform/foundation/Date.h"
#include "platform/health/VTActivitySummary.h"

#include <cstdint>
#include <optional>

// Which ring a progress bulletin should push: the library's fixture "recommendedGoalType"
// (1, move, until one is scripted), whatever the day looks like.
class RGDailyGoalProgressGoalRecommender {
public:
    static uint64_t
    recommendGoalFromActivitySummary(const VTActivitySummary& summary,
                                     std::optional<platform::Date> firstWristOnDateToday,
                                     platform::Date currentTime);
};
