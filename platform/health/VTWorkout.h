#pragma once

#include "platform/health/VTActivitySummary.h"
#include "platform/health/VTQuantity.h"

#include <cstdint>
#include <optional>
#include <string>

// Activity types the stand-in knows (the platform's numbers), 3000 being "other".
enum VTWorkoutActivityType : uint32_t {
    VTWorkoutActivityTypeCycling = 13,
    VTWorkoutActivityTypeElliptical = 16,
    VTWorkoutActivityTypeRowing = 35,
    VTWorkoutActivityTypeRunning = 37,
    VTWorkoutActivityTypeStairClimbing = 44,
    VTWorkoutActivityTypeSwimming = 46,
    VTWorkoutActivityTypeWalking = 52,
    VTWorkoutActivityTypeWheelchairWalkPace = 70,
    VTWorkoutActivityTypeOther = 3000,
};
enum VTWorkoutSwimmingLocationType : int {
    VTWorkoutSwimmingLocationTypeUnknown = 0,
    VTWorkoutSwimmingLocationTypePool = 1,
    VTWorkoutSwimmingLocationTypeOpenWater = 2,
};
// What a workout aimed at; the goal quantity is of that dimension.
enum VTWorkoutGoalType : int {
    VTWorkoutGoalTypeOpen = 0,
    VTWorkoutGoalTypeDistance = 1,
    VTWorkoutGoalTypeTime = 2,
    VTWorkoutGoalTypeEnergy = 3,
};

inline constexpr const char* VTMetadataKeyIndoorWorkout = "VTIndoorWorkout";

struct VTWorkout {
    uint32_t workoutActivityType = VTWorkoutActivityTypeOther;
    VTActivitySummary::Date startDate{}, endDate{};
    std::optional<VTQuantity> totalEnergyBurned;
    bool indoorWorkout = false; // the metadata value under VTMetadataKeyIndoorWorkout
    VTWorkoutSwimmingLocationType swimmingLocationType = VTWorkoutSwimmingLocationTypeUnknown;
    VTWorkoutGoalType goalType = VTWorkoutGoalTypeOpen;
    std::optional<VTQuantity> goal;

    VTWorkoutSwimmingLocationType vgui_swimmingLocationType() const { return swimmingLocationType; }
    VTWorkoutGoalType _goalType() const { return goalType; }
    // The type named ("running", "swimming", … as the table in VTWorkout.cpp has them); 0
    // for any other text.
    static uint32_t _workoutActivityTypeFromString(const std::string& name);
};

bool _VTWorkoutActivityTypeIsValid(uint32_t type);
// "Outdoor Run", "Indoor Walk", "Pool Swim", "Open Water Swim", …; "Workout" for an unknown type.
std::string VGUILocalizedNameForActivityType(uint32_t type,
                                             VTWorkoutSwimmingLocationType swimmingLocation,
                                             bool indoor);
