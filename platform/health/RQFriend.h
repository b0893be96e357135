#pragma once

#include "platform/foundation/Value.h"
#include "platform/health/VTCharacteristics.h"
#include "platform/health/VTWorkout.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One day of a friend's activity as sharing sends it: energy in kcal, brisk minutes, active
// hours, their goals, steps, pushes and distance in metres.
struct RQFriendSnapshot {
    int64_t snapshotIndex = 0;
    double energyBurned = 0, energyBurnedGoal = 0;
    double briskMinutes = 0, briskMinutesGoal = 0;
    double activeHours = 0, activeHoursGoal = 0;
    double stepCount = 0, pushCount = 0, walkingAndRunningDistance = 0;
    VTWheelchairUse wheelchairUse = VTWheelchairUseNotSet;
    bool hasCarriedForwardGoals = false;

    double energyBurnedGoalPercentage() const;
    double briskMinutesGoalPercentage() const;
    double activeHoursGoalPercentage() const;
    VTActivitySummary activitySummary() const;
};

// A friend (or the wearer, isMe) with their days by snapshot index, their workouts by the same
// index, and the address messages go to (none when the contact has none).
struct RQFriend {
    std::string UUID;
    std::string displayName;
    bool isMe = false;
    std::optional<std::string> primaryDestinationForMessaging;
    std::map<int64_t, RQFriendSnapshot> snapshots;
    std::map<int64_t, std::vector<VTWorkout>> friendWorkouts;

    // The day's snapshot; when it has no goals (or there is none), the goals of the latest
    // earlier day that had some, with hasCarriedForwardGoals set. Nothing when no day at or
    // before the index has goals and there is no snapshot of the day.
    std::optional<RQFriendSnapshot>
    snapshotWithGoalsCarriedForwardForSnapshotIndex(int64_t index) const;
    bool isWheelchairUser() const;

    platform::Dictionary toDictionary() const;
    // Nothing when the dictionary is not one a friend was saved as.
    static std::optional<RQFriend> fromDictionary(const platform::Dictionary& d);
};
