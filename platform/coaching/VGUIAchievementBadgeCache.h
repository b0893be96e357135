#pragma once

#include "platform/coaching/VTAchievement.h"

#include <string>

// Where an achievement's badge model lives on the device (a host path under the device root):
// kVGUIBadgeModelsDevicePath/<definition identifier>.badge. Whether the file is there is the
// fixture.
inline constexpr const char* kVGUIBadgeModelsDevicePath =
    "/private/var/mobile/Library/Activity/Badges";

class VGUIAchievementBadgeCache {
public:
    static std::string badgeModelPathForAchievement(const _VTAchievement& achievement);
};
