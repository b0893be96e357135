#include "platform/coaching/VGUIAchievementBadgeCache.h"

#include "platform/foundation/DevicePath.h"

std::string
VGUIAchievementBadgeCache::badgeModelPathForAchievement(const _VTAchievement& achievement) {
    return platform::DevicePath(std::string(kVGUIBadgeModelsDevicePath) + "/" +
                                achievement.definitionIdentifier() + ".badge");
}
