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
class QMPMediaItem : public platform::protobuf::PBMessage<QMPMediaItem> {
public:
    PB_SCALAR(int32_t, mediaType, MediaType)
    PB_OBJECT(platform::protobuf::PBString, title, Title)
    PB_OBJECT(platform::protobuf::PBString, sortTitle, SortTitle)
    PB_SCALAR(bool, isInUsersLibrary, IsInUsersLibrary)
    PB_SCALAR(int64_t, creationDateTime, CreationDateTime)
    PB_SCALAR(int64_t, modificationDateTime, ModificationDateTime)
    PB_SCALAR(int64_t, duration, Duration)
    PB_SCALAR(int32_t, year, Year)
    PB_SCALAR(int64_t, fileSize, FileSize)
    PB_SCALAR(int32_t, contentRating, ContentRating)
    PB_SCALAR(int32_t, contentRatingLevel, ContentRatingLevel)
    PB_SCALAR(bool, userDisabled, UserDisabled)
    PB_OBJECT(platform::protobuf::PBString, comment, Comment)
    PB_OBJECT(platform::protobuf::PBString, grouping, Grouping)
    PB_OBJECT(platform::protobuf::PBString, shortDescription, ShortDescription)
    PB_OBJECT(platform::protobuf::PBString, longDescription, LongDescription)
    PB_OBJECT(platform::protobuf::PBString, copyright, Copyright)
    PB_SCALAR(int32_t, fileKind, FileKind)
    PB_SCALAR(int32_t, playCount, PlayCount)
    PB_SCALAR(int32_t, playCountDelta, PlayCountDelta)
    PB_SCALAR(int64_t, lastPlayedDateTime, LastPlayedDateTime)
    PB_SCALAR(int64_t, lastSkippedDateTime, LastSkippedDateTime)
    PB_SCALAR(int32_t, skipCount, SkipCount)
    PB_SCALAR(int32_t, skipCountDelta, SkipCountDelta)
    PB_SCALAR(bool, rememberBookmark, RememberBookmark)
    PB_SCALAR(int64_t, bookmarkTimeMilliseconds, BookmarkTimeMilliseconds)
    PB_SCALAR(bool, hidden, Hidden)
    PB_SCALAR(int32_t, likedState, LikedState)
    PB_SCALAR(bool, likedStateChanged, LikedStateChanged)
    PB_SCALAR(int64_t, storeId, StoreId)
    PB_SCALAR(int64_t, storePlaylistId, StorePlaylistId)
    PB_SCALAR(int64_t, storefrontId, StorefrontId)
    PB_SCALAR(int64_t, purchaseHistoryId, PurchaseHistoryId)
    PB_SCALAR(int32_t, purchaseHistoryToken, PurchaseHistoryToken)
    PB_OBJECT(platform::protobuf::PBString, purchaseHistoryRedownloadParams,
              PurchaseHistoryRedownloadParams)
    PB_SCALAR(int64_t, longtaleId, LongtaleId)
    PB_OBJECT(platform::protobuf::PBString, longtaleRedownloadParams, LongtaleRedownloadParams)
    PB_SCALAR(int32_t, cloudStatus, CloudStatus)
    PB_SCALAR(int32_t, drmVersionsCode, DrmVersionsCode)
    PB_SCALAR(int64_t, accountId, AccountId)
    PB_SCALAR(int64_t, familyAccountId, FamilyAccountId)
    PB_SCALAR(int32_t, storeProtectionType, StoreProtectionType)
    PB_SCALAR(int64_t, drmPlatformIdCode, DrmPlatformIdCode)
    PB_SCALAR(int64_t, drmKey1IdCode, DrmKey1IdCode)
    PB_SCALAR(int64_t, drmKey2IdCode, DrmKey2IdCode)
    PB_SCALAR(int64_t, purchaseDateTime, PurchaseDateTime)
    PB_SCALAR(int64_t, releaseDateTime, ReleaseDateTime)
    PB_OBJECT(platform::protobuf::PBString, chapterMetadataUrl, ChapterMetadataUrl)
    PB_OBJECT(platform::protobuf::PBString, storeXID, StoreXID)
    PB_OBJECT(platform::protobuf::PBString, storeAssetFlavor, StoreAssetFlavor)
    PB_SCALAR(int32_t, cloudMatchedStatus, CloudMatchedStatus)
    PB_OBJECT(platform::protobuf::PBString, extrasUrl, ExtrasUrl)
    PB_SCALAR(bool, hasLocalAsset, HasLocalAsset)
    PB_SCALAR(bool, needsReporting, NeedsReporting)
    PB_SCALAR(int64_t, subscriptionStoreItemId, SubscriptionStoreItemId)
    PB_SCALAR(int32_t, playbackEndpointType, PlaybackEndpointType)
    PB_SCALAR(bool, cloudAssetAvailable, CloudAssetAvailable)
    PB_SCALAR(bool, inUsersCloudLibrary, InUsersCloudLibrary)
    PB_SCALAR(int32_t, cloudPlaybackEndpointType, CloudPlaybackEndpointType)
    PB_OBJECT(platform::protobuf::PBString, cloudUniversalLibraryId, CloudUniversalLibraryId)
    PB_OBJECT(platform::protobuf::PBString, artworkId, ArtworkId)
    PB_OBJECT(platform::protobuf::PBString, secondaryArtworkId, SecondaryArtworkId)
    PB_SCALAR(int32_t, secondaryArtworkSourceType, SecondaryArtworkSourceType)
    PB_MESSAGE(QMPSong, song, Song)
    PB_MESSAGE(QMPMovie, movie, Movie)
    PB_MESSAGE(QMPTVShow, tvShow, TvShow)
    PB_MESSAGE(QMPPodcast, podcast, Podcast)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
