/*
 * Maps workout types to keys and display names through one table, which the validity check, the
 * key lookup and the naming function all read. A type missing from the table is therefore invalid
 * and gets the generic name.
 */
#include "platform/health/VTWorkout.h"

#include <array>

namespace {

struct ActivityName {
    uint32_t type;
    const char* key; // for _workoutActivityTypeFromString
    const char* outdoor;
    const char* indoor;
};

// Types without a separate indoor form repeat the same name in both columns, so callers need no
// special case.
constexpr std::array<ActivityName, 9> kActivities = {{
    {VTWorkoutActivityTypeCycling, "cycling", "Outdoor Cycle", "Indoor Cycle"},
    {VTWorkoutActivityTypeElliptical, "elliptical", "Elliptical", "Elliptical"},
    {VTWorkoutActivityTypeRowing, "rowing", "Rower", "Rower"},
    {VTWorkoutActivityTypeRunning, "running", "Outdoor Run", "Indoor Run"},
    {VTWorkoutActivityTypeStairClimbing, "stairClimbing", "Stair Stepper", "Stair Stepper"},
    {VTWorkoutActivityTypeSwimming, "swimming", "Open Water Swim", "Pool Swim"},
    {VTWorkoutActivityTypeWalking, "walking", "Outdoor Walk", "Indoor Walk"},
    {VTWorkoutActivityTypeWheelchairWalkPace, "wheelchairWalkPace", "Outdoor Wheelchair Walk Pace",
     "Indoor Wheelchair Walk Pace"},
    {VTWorkoutActivityTypeOther, "other", "Other", "Other"},
}};

const ActivityName* find(uint32_t type) {
    for (const ActivityName& name : kActivities)
        if (name.type == type)
            return &name;
    return nullptr;
}

} // namespace

// The comparison is exact, so "Running" gives 0, which no entry of the table uses as its type.
uint32_t VTWorkout::_workoutActivityTypeFromString(const std::string& text) {
    for (const ActivityName& name : kActivities)
        if (text == name.key)
            return name.type;
    return 0;
}

bool _VTWorkoutActivityTypeIsValid(uint32_t type) {
    return find(type) != nullptr;
}

std::string VGUILocalizedNameForActivityType(uint32_t type,
                                             VTWorkoutSwimmingLocationType swimmingLocation,
                                             bool indoor) {
    const ActivityName* name = find(type);
    if (!name)
        return "Workout";
    // For swims the location decides and the indoor flag is ignored: a pool swim with indoor false
    // is still "Pool Swim". The outdoor column holds the open water name.
    if (type == VTWorkoutActivityTypeSwimming) {
        if (swimmingLocation == VTWorkoutSwimmingLocationTypeUnknown)
            return "Swim";
        return swimmingLocation == VTWorkoutSwimmingLocationTypePool ? name->indoor : name->outdoor;
    }
    return indoor ? name->indoor : name->outdoor;
}
