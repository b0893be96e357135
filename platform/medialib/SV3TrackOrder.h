#pragma once

#include <cstdint>

namespace platform::medialib {

// How a playlist orders its tracks in the library.
enum SV3TrackOrder : uint32_t {
    SV3TrackOrderManual = 0,
    SV3TrackOrderTitle = 1,
    SV3TrackOrderAlbum = 2,
    SV3TrackOrderArtist = 3,
    SV3TrackOrderGenre = 4,
    SV3TrackOrderComposer = 5,
    SV3TrackOrderYear = 6,
    SV3TrackOrderDuration = 7,
    SV3TrackOrderDateAdded = 8,
    SV3TrackOrderPlayCount = 9,
    SV3TrackOrderLastPlayed = 10,
    SV3TrackOrderRating = 11,
    SV3TrackOrderKind = 12,
};

// Each source numbers its sort types its own way; an unknown one is manual.
uint32_t TrackOrderForQTAPSortType(uint32_t sortType);
uint32_t TrackOrderForProtocolSortType(int32_t sortType);
uint32_t TrackOrderForStoredTrackOrder(uint32_t storedOrder);

} // namespace platform::medialib
