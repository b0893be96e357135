#pragma once

#include "platform/health/VGUIFormattingManager.h"

#include <string>
#include <vector>

// The sharing framework's texts: display mode names ("Move", "Calories", "Exercise", "Steps",
// "Workouts", "Pushes"), workout counts and calories, and a day's figures on a friend tile.
std::string RQDisplayModeToString(int mode);
std::string RQWorkoutCountString(const std::vector<VTWorkout>& workouts);
std::string RQWorkoutCaloriesString(const std::vector<VTWorkout>& workouts,
                                    const VGUIFormattingManager& formatting);
// The friend tile's texts of a day's summary.
std::string rq_movePercentStringWithContext(const VTActivitySummary& summary);
std::string rq_activeEnergyStringWithContext(const VTActivitySummary& summary,
                                             const VGUIFormattingManager& formatting);
std::string rq_activeEnergyProgressStringWithContext(const VTActivitySummary& summary,
                                                     const VGUIFormattingManager& formatting);
std::string rq_exerciseProgressStringWithContext(const VTActivitySummary& summary);
std::string rq_exerciseDurationStringWithContext(const VTActivitySummary& summary);
std::string rq_stepsStringWithContext(const VTActivitySummary& summary);
std::string rq_distanceStringWithContext(const VTActivitySummary& summary,
                                         const VGUIFormattingManager& formatting);
std::string rq_pushesStringWithContext(const VTActivitySummary& summary);
