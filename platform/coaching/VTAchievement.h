#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// An achievement the wearer earned: its definition, when, with what value and (for a workout
// achievement) which workout activity type. The title is its definition's.
class _VTAchievement {
public:
    static _VTAchievement achievementWithDefinitionIdentifier(std::string definitionIdentifier,
                                                              platform::Date completedDate,
                                                              double value,
                                                              int64_t workoutActivityType);

    const std::string& definitionIdentifier() const { return definitionIdentifier_; }
    platform::Date completedDate() const { return completedDate_; }
    double value() const { return value_; }
    int64_t workoutActivityType() const { return workoutActivityType_; }
    // The definition's title; the identifier when no definition loads.
    std::string localizedTitle() const;

    // {"definitionIdentifier", "completedDate", "value", "workoutActivityType"}
    platform::Dictionary dictionary() const;
    static std::optional<_VTAchievement> fromDictionary(const platform::Dictionary& d);

private:
    std::string definitionIdentifier_;
    platform::Date completedDate_;
    double value_ = 0;
    int64_t workoutActivityType_ = 0;
};
