#pragma once

#include <string>

// Told, on a thread of the library's, that an achievement definition (a challenge) is newly
// available.
class RGActivityAchievementDefinitionAlertObserver {
public:
    virtual ~RGActivityAchievementDefinitionAlertObserver() = default;
    virtual void showAchievementDefinitionAlertForIdentifier(const std::string& identifier) = 0;
};
