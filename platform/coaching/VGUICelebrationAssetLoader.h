#pragma once

#include <cstdint>
#include <string>

// The celebration movies' URLs: file URLs under kVGUICelebrationsDevicePath, "goal-<type>.mov" and
// "achievement-<identifier>.mov". (The second operation's misspelling is the library's.)
inline constexpr const char* kVGUICelebrationsDevicePath = "/System/Library/Activity/Celebrations";

class VGUICelebrationAssetLoader {
public:
    static std::string celebrationMovieURLForGoalType(uint64_t goalType);
    static std::string celebrationMovieURLForAchievementIdentifer(const std::string& identifier);
};
