#pragma once

#include "platform/foundation/Date.h"
#include "platform/health/VTActivitySummary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The texts of the activity bulletins. The stand-in answers deterministic texts that name the
// operation and its main arguments ("title.incomplete goals=1,2 percent=0.5 ..."), so a test can
// tell which text went where; none at all while the library's fixture "localizerAnswersNil" is
// true.
class RGActivityBulletinContentLocalizer {
public:
    static std::optional<std::string>
    localizedTitleForIncompleteGoalTypes(const std::vector<uint64_t>& goalTypes,
                                         double percentComplete, double valueRemaining,
                                         const std::string& progressEventIdentifier);
    static std::optional<std::string> localizedDescriptionForIncompleteGoalTypes(
        const std::vector<uint64_t>& goalTypes, double percentComplete, double value,
        double valueRemaining, platform::Date date, const std::optional<std::string>& firstName,
        const std::string& energyUnit, bool isWheelchairUser,
        const std::string& progressEventIdentifier, int64_t minutesToWalkToCompleteRing,
        bool hasCurrentMoveStreak);
    static std::optional<std::string>
    localizedTitleForGoalsCompleted(const std::vector<uint64_t>& goalTypes, bool isWheelchairUser);
    static std::optional<std::string> localizedDescriptionForGoalsCompleted(
        const std::vector<uint64_t>& goalTypes, bool singleGoalExceeded, platform::Date date,
        const std::optional<std::string>& firstName, bool isWheelchairUser);
    static std::optional<std::string> localizedTitleForFirstPeekcardType(int64_t type);
    static std::optional<std::string> localizedDescriptionForFirstPeekcardType(
        int64_t type, const std::optional<std::string>& firstName, platform::Date date,
        const std::optional<VTActivitySummary>& activitySummary, bool isWheelchairUser);
};
