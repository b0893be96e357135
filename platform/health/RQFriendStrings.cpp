/*
 * Builds the English texts for display modes, workout totals and the figures of a day's summary.
 * Counts and minutes go through the static number formatter, while energy and distance need a
 * VGUIFormattingManager object, which picks the unit to show. The precision argument 1 used here
 * means no decimals.
 */
#include "platform/health/RQFriendStrings.h"

namespace {

// The singular is for exactly 1: 1 gives "1 step", 0 gives "0 steps".
std::string counted(double n, const char* one, const char* many) {
    return VGUIFormattingManager::stringWithNumber(n, 1) + " " + (n == 1 ? one : many);
}

} // namespace

std::string RQDisplayModeToString(int mode) {
    // The order must match the mode numbers that the friend list sorts by; a mode outside 0 to 5
    // gives an empty string.
    static const char* const names[] = {"Move",  "Calories", "Exercise",
                                        "Steps", "Workouts", "Pushes"};
    return mode >= 0 && mode <= 5 ? names[mode] : "";
}

std::string RQWorkoutCountString(const std::vector<VTWorkout>& workouts) {
    // An empty list has its own text, so counted never gets 0 from here.
    return workouts.empty() ? "No Workouts"
                            : counted(double(workouts.size()), "Workout", "Workouts");
}

std::string RQWorkoutCaloriesString(const std::vector<VTWorkout>& workouts,
                                    const VGUIFormattingManager& formatting) {
    // Summed in kilocalories whatever unit each workout was stored in; a workout without an energy
    // total adds nothing. The formatter converts the sum to the wearer's unit at the end.
    double kcal = 0;
    for (const VTWorkout& workout : workouts)
        if (workout.totalEnergyBurned)
            kcal += workout.totalEnergyBurned->doubleValueForUnit(VTUnit::kilocalorieUnit());
    return formatting.localizedStringWithEnergyInCalories(kcal, 1, 1);
}

std::string rq_movePercentStringWithContext(const VTActivitySummary& summary) {
    return VGUIFormattingManager::percentStringWithNumber(
        summary._activeEnergyCompletionPercentage());
}

std::string rq_activeEnergyStringWithContext(const VTActivitySummary& summary,
                                             const VGUIFormattingManager& formatting) {
    return formatting.localizedStringWithActiveEnergy(summary.activeEnergyBurned(), 1);
}

std::string rq_activeEnergyProgressStringWithContext(const VTActivitySummary& summary,
                                                     const VGUIFormattingManager& formatting) {
    // Only the goal carries the unit (style 0, then style 1), so 250 of 400 reads "250/400"
    // followed by one unit.
    return formatting.localizedStringWithActiveEnergy(summary.activeEnergyBurned(), 0) + "/" +
           formatting.localizedStringWithActiveEnergy(summary.activeEnergyBurnedGoal(), 1);
}

std::string rq_exerciseProgressStringWithContext(const VTActivitySummary& summary) {
    // Both times are converted to minutes before formatting, so 12 of 30 minutes reads "12/30
    // min".
    auto minutes = [](const VTQuantity& q) {
        return VGUIFormattingManager::stringWithNumber(q.doubleValueForUnit(VTUnit::minuteUnit()),
                                                       1);
    };
    return minutes(summary.velbinExerciseTime()) + "/" + minutes(summary.velbinExerciseTimeGoal()) +
           " min";
}

std::string rq_exerciseDurationStringWithContext(const VTActivitySummary& summary) {
    return VGUIFormattingManager::stringWithNumber(
               summary.velbinExerciseTime().doubleValueForUnit(VTUnit::minuteUnit()), 1) +
           " min";
}

std::string rq_stepsStringWithContext(const VTActivitySummary& summary) {
    return counted(summary.stepCount().doubleValueForUnit(VTUnit::countUnit()), "step", "steps");
}

std::string rq_distanceStringWithContext(const VTActivitySummary& summary,
                                         const VGUIFormattingManager& formatting) {
    // The formatter chooses the unit from the locale and the length; nullptr because the caller
    // does not need to know which one it took.
    return formatting.localizedNaturalScaleStringWithDistanceInMeters(
        summary.distanceWalkingRunning().doubleValueForUnit(VTUnit::meterUnit()), 1, 1, nullptr);
}

std::string rq_pushesStringWithContext(const VTActivitySummary& summary) {
    return counted(summary._pushCount().doubleValueForUnit(VTUnit::countUnit()), "push", "pushes");
}
