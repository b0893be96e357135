/*
 * Defines the vocabulary shared by import items, the catalogue and the session: property keys with
 * their classes, media-type bits, library time and source identifier slots. Everything is a
 * compile-time constant or a constexpr function. The numbers are matched against tables elsewhere,
 * so changing one means changing those too.
 */
#pragma once

#include <cstdint>

namespace platform::medialib {

// A property an import item answers: the top byte is the key class.
using SVImportPropertyKey = uint32_t;

enum SVImportPropertyKeyClass : uint32_t {
    SVImportPropertyKeyClassFirstTrack = 0x01,
    SVImportPropertyKeyClassLastTrack = 0x0A,
    SVImportPropertyKeyClassContainer = 0x0B,
    SVImportPropertyKeyClassSeedTrack = 0x0C,
    SVImportPropertyKeyClassTrackList = 0x0D,
};

// 0x1000001 gives 0x01 and 0xD000001 gives 0x0D.
constexpr uint32_t SVImportPropertyKeyClassOf(SVImportPropertyKey key) {
    return key >> 24;
}
constexpr bool SVImportPropertyKeyIsTrackKey(SVImportPropertyKey key) {
    return SVImportPropertyKeyClassOf(key) >= SVImportPropertyKeyClassFirstTrack &&
           SVImportPropertyKeyClassOf(key) <= SVImportPropertyKeyClassLastTrack;
}
// The range runs from 0x0B to 0x0D, so seed-track and track-list keys count as container keys.
constexpr bool SVImportPropertyKeyIsContainerKey(SVImportPropertyKey key) {
    return SVImportPropertyKeyClassOf(key) >= SVImportPropertyKeyClassContainer &&
           SVImportPropertyKeyClassOf(key) <= SVImportPropertyKeyClassTrackList;
}

// The keys the framework itself acts on.
inline constexpr SVImportPropertyKey SVImportPropertyKeyMediaType = 0x1000001;
inline constexpr SVImportPropertyKey SVImportPropertyKeyContainerPersistentID = 0xB000001;
inline constexpr SVImportPropertyKey SVImportPropertyKeyContainerTrackList = 0xD000001;

// Library media-type bits.
enum SV3MediaType : uint32_t {
    SV3MediaTypeAudiobook = 0x2,
    SV3MediaTypePodcast = 0x4,
    SV3MediaTypeSong = 0x8,
    SV3MediaTypeVoiceMemo = 0x10,
    SV3MediaTypeCantrelU = 0x20,
    SV3MediaTypeBit40 = 0x40,
    SV3MediaTypeVideoPodcast = 0x100,
    SV3MediaTypeTVShow = 0x200,
    SV3MediaTypeMusicVideo = 0x400,
    SV3MediaTypeMovie = 0x800,
    SV3MediaTypeBit1000 = 0x1000,
    SV3MediaTypeHomeVideo = 0x2000,
    SV3MediaTypeBit10000 = 0x10000,
};
// Comes to 0x13F7E and repeats the enum above by hand. A bit added there but not here is stripped
// when an item's media type is sanitised.
inline constexpr uint32_t SV3MediaTypeKnownBits = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x100 |
                                                  0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x10000;

// Library time: seconds since 2001-01-01 00:00:00 UTC.
inline constexpr int64_t SV3UnixTimeOfLibraryEpoch = 978307200;
constexpr int64_t SV3LibraryTimeFromUnixTime(int64_t unixTime) {
    // A Unix time of 0 means no date and stays 0 instead of becoming -978307200. 978307260 gives
    // 60; earlier dates come out negative.
    return unixTime == 0 ? 0 : int64_t(double(unixTime) - double(SV3UnixTimeOfLibraryEpoch));
}

// The slots of an item's source identifiers.
enum SV3SourceIdentifierSlot : int {
    SV3SourceIdentifierLibraryPersistentID = 0,
    SV3SourceIdentifierSyncLibraryID = 1,
    SV3SourceIdentifierCloudLibraryID = 2,
    SV3SourceIdentifierDesktopPersistentID = 3,
    SV3SourceIdentifierPurchaseHistoryID = 4,
    SV3SourceIdentifierStoreItemID = 5,
    SV3SourceIdentifierSubscriptionStoreItemID = 6,
    // One past the last slot; it sizes the identifier vector, so a new slot goes before it.
    SV3SourceIdentifierCount = 7,
};

} // namespace platform::medialib
