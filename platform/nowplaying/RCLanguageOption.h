#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::nowplaying {

// An audio track or subtitle choice of what plays. An option without an identifier of a type
// stands for "let the player choose" (automatic) or, when disabled, for "none of that type".
struct RCLanguageOption {
    uint8_t type = 0; // 0 audio, 1 subtitles
    std::optional<std::string> languageTag;
    std::vector<std::string> characteristics;
    std::optional<std::string> displayName;
    std::optional<std::string> identifier;
};

using RCLanguageOptionRef = std::shared_ptr<const RCLanguageOption>;

inline constexpr uint8_t kRCLanguageOptionTypeAudible = 0;
inline constexpr uint8_t kRCLanguageOptionTypeLegible = 1;

} // namespace platform::nowplaying
