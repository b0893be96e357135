#pragma once

#include "platform/foundation/Date.h"

#include <optional>
#include <string>

// The achievement definitions on the device: a property-list fixture file,
// kVTAchievementDefinitionsDevicePath, {identifier: {"localizedTitle": text,
// "availableEndDateUTC": date (optional), "isWorkoutAchievement": bool}}, read at each look-up.
inline constexpr const char* kVTAchievementDefinitionsDevicePath =
    "/private/var/mobile/Library/Activity/AchievementDefinitions.plist";

struct _VTAchievementDefinition {
    std::string identifier;
    std::string localizedTitle;
    // A calendar date and time given in UTC, as the definition states it.
    std::optional<platform::Date> availableEndDateUTC;
    bool isWorkoutAchievement = false;
};

class _VTAchievementDefinitionLoader {
public:
    static _VTAchievementDefinitionLoader& sharedLoader();
    // None when the file, the identifier or its entry does not read.
    std::optional<_VTAchievementDefinition>
    achievementDefinitionForIdentifier(const std::string& identifier) const;
};
