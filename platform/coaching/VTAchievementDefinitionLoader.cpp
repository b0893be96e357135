#include "platform/coaching/VTAchievementDefinitionLoader.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"

_VTAchievementDefinitionLoader& _VTAchievementDefinitionLoader::sharedLoader() {
    static auto* loader = new _VTAchievementDefinitionLoader;
    return *loader;
}

std::optional<_VTAchievementDefinition>
_VTAchievementDefinitionLoader::achievementDefinitionForIdentifier(
    const std::string& identifier) const {
    auto file =
        platform::readPropertyListFile(platform::DevicePath(kVTAchievementDefinitionsDevicePath));
    if (!file || !file->isDictionary())
        return std::nullopt;
    const platform::Dictionary* entry =
        platform::get<platform::Dictionary>(file->asDictionary(), identifier);
    if (!entry)
        return std::nullopt;
    _VTAchievementDefinition d;
    d.identifier = identifier;
    d.localizedTitle = platform::getOr<std::string>(*entry, "localizedTitle", "");
    if (const platform::Date* end = platform::get<platform::Date>(*entry, "availableEndDateUTC"))
        d.availableEndDateUTC = *end;
    d.isWorkoutAchievement = platform::getOr<bool>(*entry, "isWorkoutAchievement", false);
    return d;
}
