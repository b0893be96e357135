#pragma once

#include <cstdint>

namespace platform::assistant {

// Why a video command failed, as the assistant tells the wearer.
inline constexpr int64_t OBCQCommandUnsupportedByAppErrorCode = 1;
inline constexpr int64_t OBCQCommandFailedErrorCode = 2;
inline constexpr int64_t OBCQNoSuchContentErrorCode = 3;
inline constexpr int64_t OBCQVideoNothingPlayingErrorCode = 4;

} // namespace platform::assistant
