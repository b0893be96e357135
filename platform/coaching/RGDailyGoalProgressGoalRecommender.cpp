#include "platform/coaching/RGDailyGoalProgressGoalRecommender.h"

#include "platform/coaching/RGCoachingService.h"

uint64_t RGDailyGoalProgressGoalRecommender::recommendGoalFromActivitySummary(
    const VTActivitySummary&, std::optional<platform::Date>, platform::Date) {
    const auto scripted = RGCoachingService::shared().fixture("recommendedGoalType");
    return scripted.isInteger() ? scripted.asUInt() : 1;
}
