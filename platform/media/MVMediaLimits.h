#pragma once

#include <cstdint>

// The caps every movie read here is held to: a movie is outside input, and a hostile header
// must not make us allocate or spin without end.
namespace platform::media {

// Larger sides are no picture we decode; the track is left out.
inline constexpr int kMVMaximumDimension = 8192;
// A longer duration is taken for a broken header: the duration is invalid.
inline constexpr double kMVMaximumDurationSeconds = 7 * 24 * 3600.0;
// What opening reads to find the streams.
inline constexpr int64_t kMVProbeBytes = int64_t(5) << 20;
inline constexpr int64_t kMVAnalyzeMicroseconds = 5'000'000;
// Opening and finding the first picture each give up after this long.
inline constexpr double kMVReadTimeoutSeconds = 10;
// Packets read looking for the first picture before giving up.
inline constexpr int kMVMaximumPacketsForFirstFrame = 2000;

} // namespace platform::media
