#include "platform/coaching/VTAchievement.h"

#include "platform/coaching/VTAchievementDefinitionLoader.h"

using platform::Dictionary;

_VTAchievement _VTAchievement::achievementWithDefinitionIdentifier(std::string definitionIdentifier,
                                                                   platform::Date completedDate,
                                                                   double value,
                                                                   int64_t workoutActivityType) {
    _VTAchievement a;
    a.definitionIdentifier_ = std::move(definitionIdentifier);
    a.completedDate_ = completedDate;
    a.value_ = value;
    a.workoutActivityType_ = workoutActivityType;
    return a;
}

std::string _VTAchievement::localizedTitle() const {
    auto definition =
        _VTAchievementDefinitionLoader::sharedLoader().achievementDefinitionForIdentifier(
            definitionIdentifier_);
    return definition && !definition->localizedTitle.empty() ? definition->localizedTitle
                                                             : definitionIdentifier_;
}

Dictionary _VTAchievement::dictionary() const {
    return {{"definitionIdentifier", definitionIdentifier_},
            {"completedDate", completedDate_},
            {"value", value_},
            {"workoutActivityType", workoutActivityType_}};
}

std::optional<_VTAchievement> _VTAchievement::fromDictionary(const Dictionary& d) {
    const std::string* id = platform::get<std::string>(d, "definitionIdentifier");
    const platform::Date* date = platform::get<platform::Date>(d, "completedDate");
    const platform::Value* value = platform::get<platform::Value>(d, "value");
    if (!id || !date || !value || !(value->isInteger() || value->isDouble()))
        return std::nullopt;
    return achievementWithDefinitionIdentifier(
        *id, *date, value->asDouble(), platform::getOr<int64_t>(d, "workoutActivityType", 0));
}
