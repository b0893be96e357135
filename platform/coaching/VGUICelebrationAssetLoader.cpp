#include "platform/coaching/VGUICelebrationAssetLoader.h"

std::string VGUICelebrationAssetLoader::celebrationMovieURLForGoalType(uint64_t goalType) {
    return std::string("file://") + kVGUICelebrationsDevicePath + "/goal-" +
           std::to_string(goalType) + ".mov";
}

std::string VGUICelebrationAssetLoader::celebrationMovieURLForAchievementIdentifer(
    const std::string& identifier) {
    return std::string("file://") + kVGUICelebrationsDevicePath + "/achievement-" + identifier +
           ".mov";
}
