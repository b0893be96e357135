/*
 * Reads activity summaries ring by ring for the daily-goal bulletins. Three switches map a goal
 * type to its unit, its value and its goal, and the static methods join them, so amounts are
 * compared and subtracted in one unit. No state is kept: results depend on the arguments alone. A
 * new ring needs a case in each switch, in percentCompleteForGoalType and in the loop of
 * isNoticeablyDifferent, or it would read as 0 or go uncompared.
 */
#include "activity/plugins/RGActivitySummaryRingfeed.h"

#include <cmath>

namespace ringfeed {

namespace {

// Only the energy unit comes from the unit manager; minutes and counts are fixed.
std::optional<VTUnit> unitFor(int64_t goalType, const VGUIUnitManager& units) {
    switch (goalType) {
    case kRGGoalTypeMove:
        return units.userActiveEnergyBurnedUnit();
    case kRGGoalTypeExercise:
        return VTUnit::minuteUnit();
    case kRGGoalTypeStand:
        return VTUnit::countUnit();
    default:
        return std::nullopt;
    }
}

std::optional<VTQuantity> valueOf(const VTActivitySummary& s, int64_t goalType) {
    switch (goalType) {
    case kRGGoalTypeMove:
        return s.activeEnergyBurned();
    case kRGGoalTypeExercise:
        return s.velbinExerciseTime();
    case kRGGoalTypeStand:
        return s.velbinStandHours();
    default:
        return std::nullopt;
    }
}

std::optional<VTQuantity> goalOf(const VTActivitySummary& s, int64_t goalType) {
    switch (goalType) {
    case kRGGoalTypeMove:
        return s.activeEnergyBurnedGoal();
    case kRGGoalTypeExercise:
        return s.velbinExerciseTimeGoal();
    case kRGGoalTypeStand:
        return s.velbinStandHoursGoal();
    default:
        return std::nullopt;
    }
}

} // namespace

bool RGActivitySummaryRingfeed::isNoticeablyDifferent(
    const VTActivitySummary& summary, const std::optional<VTActivitySummary>& other,
    const std::optional<std::set<int64_t>>& goalTypes, const VGUIUnitManager& units) {
    if (!other)
        return true;
    const bool all = !goalTypes || goalTypes->contains(kRGGoalTypeAll);
    for (int64_t ring : {kRGGoalTypeMove, kRGGoalTypeExercise, kRGGoalTypeStand}) {
        // When `all` is false, `goalTypes` must hold a set, which is what makes this dereference
        // valid.
        if (!all && !goalTypes->contains(ring))
            continue;
        // Narrowing first absorbs tiny conversion errors: 299.9999999 becomes 300 as a float, so
        // it floors to 300 and not 299.
        const double mine = std::floor(float(valueForGoalType(summary, ring, units)));
        const double theirs = std::floor(float(valueForGoalType(*other, ring, units)));
        if (std::fabs(mine - theirs) >= 1)
            return true;
    }
    return false;
}

// A fraction, not a number out of 100: callers treat 1.0 as a closed ring, and a passed goal reads
// above it.
double RGActivitySummaryRingfeed::percentCompleteForGoalType(const VTActivitySummary& summary,
                                                             int64_t goalType) {
    switch (goalType) {
    case kRGGoalTypeMove:
        return summary._activeEnergyCompletionPercentage();
    case kRGGoalTypeExercise:
        return summary._exerciseTimeCompletionPercentage();
    case kRGGoalTypeStand:
        return summary._standHoursCompletionPercentage();
    default:
        return 0;
    }
}

double RGActivitySummaryRingfeed::valueForGoalType(const VTActivitySummary& summary,
                                                   int64_t goalType, const VGUIUnitManager& units) {
    auto unit = unitFor(goalType, units);
    auto value = valueOf(summary, goalType);
    return unit && value ? value->doubleValueForUnit(*unit) : 0;
}

double RGActivitySummaryRingfeed::remainingValueForGoalType(const VTActivitySummary& summary,
                                                            int64_t goalType,
                                                            const VGUIUnitManager& units) {
    auto unit = unitFor(goalType, units);
    auto goal = goalOf(summary, goalType);
    // Without a unit or a goal the result is 0, the same as for a goal met exactly, so callers
    // can't tell the two apart.
    if (!unit || !goal)
        return 0;
    return goal->doubleValueForUnit(*unit) - valueForGoalType(summary, goalType, units);
}

} // namespace ringfeed
