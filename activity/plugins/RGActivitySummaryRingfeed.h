#pragma once

#include "platform/health/VGUIUnitManager.h"
#include "platform/health/VTActivitySummary.h"

#include <cstdint>
#include <optional>
#include <set>

namespace ringfeed {

// Goal types of the daily rings, as coaching requests carry them.
inline constexpr int64_t kRGGoalTypeMove = 1;
inline constexpr int64_t kRGGoalTypeExercise = 2;
inline constexpr int64_t kRGGoalTypeStand = 3;
inline constexpr int64_t kRGGoalTypeAll = 4;

// What the daily-goal bulletins read of an activity summary, each ring in its own unit (move in
// the wearer's energy unit, exercise in minutes, stand in hours); any other goal type reads 0.
class RGActivitySummaryRingfeed {
public:
    // True when `other` is none, or when a compared ring's whole units differ (values narrowed
    // to single precision, then floored): so 299.9 and 299.2 are alike, 300.0 and 299.9 not.
    // All three rings are compared when `goalTypes` is none or holds kRGGoalTypeAll.
    static bool isNoticeablyDifferent(const VTActivitySummary& summary,
                                      const std::optional<VTActivitySummary>& other,
                                      const std::optional<std::set<int64_t>>& goalTypes,
                                      const VGUIUnitManager& units);
    static double percentCompleteForGoalType(const VTActivitySummary& summary, int64_t goalType);
    static double valueForGoalType(const VTActivitySummary& summary, int64_t goalType,
                                   const VGUIUnitManager& units);
    // Goal minus value, negative once the goal is passed.
    static double remainingValueForGoalType(const VTActivitySummary& summary, int64_t goalType,
                                            const VGUIUnitManager& units);
};

} // namespace ringfeed
