#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <string>

namespace platform::media {

// The error domain of media calls; codes are libav's (negative) or the ones below.
inline constexpr const char* kMVErrorDomain = "MVMediaErrorDomain";
inline constexpr int64_t kMVErrorUnreadable = -17201; // no movie we read, or no output
inline constexpr int64_t kMVErrorNoVideo = -17202;
inline constexpr int64_t kMVErrorDecodeFailed = -17203;
inline constexpr int64_t kMVErrorCancelled = -17204;

Error mediaError(int64_t code, const std::string& description);
Error libavError(int rc, const std::string& what);

} // namespace platform::media
