/*
 * Declares the message for one media item as a flat set of shared properties plus four nested
 * messages, one each for song, movie, TV show and podcast. The accessor macros generate the
 * storage and access for the fields, and fieldTable() describes those fields to the protobuf
 * layer, as in the other messages. The kind-specific parts are separate fields, and no declaration
 * here ties a value of mediaType to one of them, so code that fills or reads an item has to pick
 * the matching part itself. A property that applies to one kind alone belongs in that kind's
 * message, as rentals do in QMPMovie.
 */
#pragma once

#include "platform/medialib/sync/QMPMovie.h"
#include "platform/medialib/sync/QMPPodcast.h"
#include "platform/medialib/sync/QMPSong.h"
#include "platform/medialib/sync/QMPTVShow.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// One synced track: what every kind shares, and the part of its kind.
class QMPMediaItem
    : public platform::protobuf::PBMessage<QMPMediaItem, platform::protobuf::PBHasBits<2>> {
public:
    // The numbers 1 to 67 are each used once, and the nested messages stand first although theirs
    // are the highest, so the next free number is not found at the end of the list. The class
    // takes PBHasBits<2>, where QMPMovie with 18 fields and QMPPlaybackInfo with 19 take
    // PBHasBits<1>; a new number has to fit what that argument provides. Each name is passed
    // twice, as in storeXID and StoreXID, because the preprocessor cannot change the case of a
    // letter. hasLocalAsset is a stored bool in its own right, not a test for the presence of
    // another field.
    PB_BIT_MESSAGE(64, QMPSong, song, Song)
    PB_BIT_MESSAGE(65, QMPMovie, movie, Movie)
    PB_BIT_MESSAGE(66, QMPTVShow, tvShow, TvShow)
    PB_BIT_MESSAGE(67, QMPPodcast, podcast, Podcast)
    PB_BIT_SCALAR(1, int32_t, mediaType, MediaType)
    PB_BIT_OBJECT(2, platform::protobuf::PBString, title, Title)
    PB_BIT_OBJECT(3, platform::protobuf::PBString, sortTitle, SortTitle)
    PB_BIT_SCALAR(4, bool, isInUsersLibrary, IsInUsersLibrary)
    PB_BIT_SCALAR(5, int64_t, creationDateTime, CreationDateTime)
    PB_BIT_SCALAR(6, int64_t, modificationDateTime, ModificationDateTime)
    PB_BIT_SCALAR(7, int64_t, duration, Duration)
    PB_BIT_SCALAR(8, int32_t, year, Year)
    PB_BIT_SCALAR(9, int64_t, fileSize, FileSize)
    PB_BIT_SCALAR(10, int32_t, contentRating, ContentRating)
    PB_BIT_SCALAR(11, int32_t, contentRatingLevel, ContentRatingLevel)
    PB_BIT_SCALAR(12, bool, userDisabled, UserDisabled)
    PB_BIT_OBJECT(13, platform::protobuf::PBString, comment, Comment)
    PB_BIT_OBJECT(14, platform::protobuf::PBString, grouping, Grouping)
    PB_BIT_OBJECT(15, platform::protobuf::PBString, shortDescription, ShortDescription)
    PB_BIT_OBJECT(16, platform::protobuf::PBString, longDescription, LongDescription)
    PB_BIT_OBJECT(17, platform::protobuf::PBString, copyright, Copyright)
    PB_BIT_SCALAR(18, int32_t, fileKind, FileKind)
    PB_BIT_SCALAR(19, int32_t, playCount, PlayCount)
    PB_BIT_SCALAR(20, int32_t, playCountDelta, PlayCountDelta)
    PB_BIT_SCALAR(21, int64_t, lastPlayedDateTime, LastPlayedDateTime)
    PB_BIT_SCALAR(22, int64_t, lastSkippedDateTime, LastSkippedDateTime)
    PB_BIT_SCALAR(23, int32_t, skipCount, SkipCount)
    PB_BIT_SCALAR(24, int32_t, skipCountDelta, SkipCountDelta)
    PB_BIT_SCALAR(25, bool, rememberBookmark, RememberBookmark)
    PB_BIT_SCALAR(26, int64_t, bookmarkTimeMilliseconds, BookmarkTimeMilliseconds)
    PB_BIT_SCALAR(27, bool, hidden, Hidden)
    PB_BIT_SCALAR(28, int32_t, likedState, LikedState)
    PB_BIT_SCALAR(29, bool, likedStateChanged, LikedStateChanged)
    PB_BIT_SCALAR(30, int64_t, storeId, StoreId)
    PB_BIT_SCALAR(31, int64_t, storePlaylistId, StorePlaylistId)
    PB_BIT_SCALAR(32, int64_t, storefrontId, StorefrontId)
    PB_BIT_SCALAR(33, int64_t, purchaseHistoryId, PurchaseHistoryId)
    PB_BIT_SCALAR(34, int32_t, purchaseHistoryToken, PurchaseHistoryToken)
    PB_BIT_OBJECT(35, platform::protobuf::PBString, purchaseHistoryRedownloadParams,
                  PurchaseHistoryRedownloadParams)
    PB_BIT_SCALAR(36, int64_t, longtaleId, LongtaleId)
    PB_BIT_OBJECT(37, platform::protobuf::PBString, longtaleRedownloadParams,
                  LongtaleRedownloadParams)
    PB_BIT_SCALAR(38, int32_t, cloudStatus, CloudStatus)
    PB_BIT_SCALAR(39, int32_t, drmVersionsCode, DrmVersionsCode)
    PB_BIT_SCALAR(40, int64_t, accountId, AccountId)
    PB_BIT_SCALAR(41, int64_t, familyAccountId, FamilyAccountId)
    PB_BIT_SCALAR(42, int32_t, storeProtectionType, StoreProtectionType)
    PB_BIT_SCALAR(43, int64_t, drmPlatformIdCode, DrmPlatformIdCode)
    PB_BIT_SCALAR(44, int64_t, drmKey1IdCode, DrmKey1IdCode)
    PB_BIT_SCALAR(45, int64_t, drmKey2IdCode, DrmKey2IdCode)
    PB_BIT_SCALAR(46, int64_t, purchaseDateTime, PurchaseDateTime)
    PB_BIT_SCALAR(47, int64_t, releaseDateTime, ReleaseDateTime)
    PB_BIT_OBJECT(48, platform::protobuf::PBString, chapterMetadataUrl, ChapterMetadataUrl)
    PB_BIT_OBJECT(49, platform::protobuf::PBString, storeXID, StoreXID)
    PB_BIT_OBJECT(50, platform::protobuf::PBString, storeAssetFlavor, StoreAssetFlavor)
    PB_BIT_SCALAR(51, int32_t, cloudMatchedStatus, CloudMatchedStatus)
    PB_BIT_OBJECT(52, platform::protobuf::PBString, extrasUrl, ExtrasUrl)
    PB_BIT_SCALAR(53, bool, hasLocalAsset, HasLocalAsset)
    PB_BIT_SCALAR(54, bool, needsReporting, NeedsReporting)
    PB_BIT_SCALAR(55, int64_t, subscriptionStoreItemId, SubscriptionStoreItemId)
    PB_BIT_SCALAR(56, int32_t, playbackEndpointType, PlaybackEndpointType)
    PB_BIT_SCALAR(57, bool, cloudAssetAvailable, CloudAssetAvailable)
    PB_BIT_SCALAR(58, bool, inUsersCloudLibrary, InUsersCloudLibrary)
    PB_BIT_SCALAR(59, int32_t, cloudPlaybackEndpointType, CloudPlaybackEndpointType)
    PB_BIT_OBJECT(60, platform::protobuf::PBString, cloudUniversalLibraryId,
                  CloudUniversalLibraryId)
    PB_BIT_OBJECT(61, platform::protobuf::PBString, artworkId, ArtworkId)
    PB_BIT_OBJECT(62, platform::protobuf::PBString, secondaryArtworkId, SecondaryArtworkId)
    PB_BIT_SCALAR(63, int32_t, secondaryArtworkSourceType, SecondaryArtworkSourceType)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
