/*
 * Maps a playlist's members to protobuf fields 1 to 45. They cover the playlist's own state, its
 * author and subscribers, its cloud and vendor details and its artwork. Most are plain scalars and
 * strings, while the parent, the smart settings, the seed track and the items are nested messages
 * with tables of their own.
 */
#include "platform/medialib/sync/QMPPlaylist.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

// Related fields are not always neighbours: artworkId is 39 while secondaryArtworkId is 44, and
// playCount is 9 while subscriberPlayCount is 29. A new field goes at the end with 46, because
// moving an existing number to group it better would change the meaning of data already encoded.
std::span<const PBField> QMPPlaylist::fieldTable() {
    // items is a single nested Message, not a RepeatedMessage like libraryIdentifiers in
    // QMPObjectIdentifier, so the playlist holds one items object. In the protobuf format its key
    // is 43 times 8 plus wire type 2, or 346, encoded as DA 02, followed by the length of the
    // nested data. Dates and intervals such as creationDateTime and minRefreshInterval are Int64,
    // while the play and subscriber counts are Int32.
    static constexpr PBField kFields[] = {
        pbField<T::String, &QMPPlaylist::name_>(1, "name"),
        pbField<T::Int32, &QMPPlaylist::distinguishedKind_>(2, "distinguishedKind"),
        pbField<T::Int64, &QMPPlaylist::creationDateTime_>(3, "creationDateTime"),
        pbField<T::Int64, &QMPPlaylist::modificationDateTime_>(4, "modificationDateTime"),
        pbField<T::Int64, &QMPPlaylist::lastPlayedDateTime_>(5, "lastPlayedDateTime"),
        pbField<T::String, &QMPPlaylist::playlistDescription_>(6, "playlistDescription"),
        pbField<T::Bool, &QMPPlaylist::owner_>(7, "owner"),
        pbField<T::Bool, &QMPPlaylist::editable_>(8, "editable"),
        pbField<T::Int32, &QMPPlaylist::playCount_>(9, "playCount"),
        pbField<T::Int32, &QMPPlaylist::likedState_>(10, "likedState"),
        pbField<T::Message, &QMPPlaylist::parentIdentifier_>(11, "parentIdentifier"),
        pbField<T::Bool, &QMPPlaylist::hidden_>(12, "hidden"),
        pbField<T::Int32, &QMPPlaylist::type_>(13, "type"),
        pbField<T::Message, &QMPPlaylist::smartPlaylistInfo_>(14, "smartPlaylistInfo"),
        pbField<T::Int64, &QMPPlaylist::storeId_>(15, "storeId"),
        pbField<T::Int32, &QMPPlaylist::sortType_>(16, "sortType"),
        pbField<T::Bool, &QMPPlaylist::reversedSorting_>(17, "reversedSorting"),
        pbField<T::Int32, &QMPPlaylist::remoteSourceType_>(18, "remoteSourceType"),
        pbField<T::String, &QMPPlaylist::cloudGlobalId_>(19, "cloudGlobalId"),
        pbField<T::String, &QMPPlaylist::subscriberURL_>(20, "subscriberURL"),
        pbField<T::Bool, &QMPPlaylist::shared_>(21, "shared"),
        pbField<T::Bool, &QMPPlaylist::visible_>(22, "visible"),
        pbField<T::Int64, &QMPPlaylist::authorStoreId_>(23, "authorStoreId"),
        pbField<T::String, &QMPPlaylist::authorDisplayName_>(24, "authorDisplayName"),
        pbField<T::String, &QMPPlaylist::authorStoreURL_>(25, "authorStoreURL"),
        pbField<T::Int64, &QMPPlaylist::minRefreshInterval_>(26, "minRefreshInterval"),
        pbField<T::Int64, &QMPPlaylist::cloudLastUpdateTime_>(27, "cloudLastUpdateTime"),
        pbField<T::Int32, &QMPPlaylist::subscriberCount_>(28, "subscriberCount"),
        pbField<T::Int32, &QMPPlaylist::subscriberPlayCount_>(29, "subscriberPlayCount"),
        pbField<T::Int32, &QMPPlaylist::subscriberLikedCount_>(30, "subscriberLikedCount"),
        pbField<T::Bool, &QMPPlaylist::cloudIsSubscribed_>(31, "cloudIsSubscribed"),
        pbField<T::Bool, &QMPPlaylist::cloudIsCuratorPlaylist_>(32, "cloudIsCuratorPlaylist"),
        pbField<T::String, &QMPPlaylist::externalVendorIdentifier_>(33, "externalVendorIdentifier"),
        pbField<T::String, &QMPPlaylist::externalVendorDisplayName_>(34,
                                                                     "externalVendorDisplayName"),
        pbField<T::String, &QMPPlaylist::externalVendorTag_>(35, "externalVendorTag"),
        pbField<T::Bool, &QMPPlaylist::externalVendorPlaylist_>(36, "externalVendorPlaylist"),
        pbField<T::Bool, &QMPPlaylist::cloudIsSharingDisabled_>(37, "cloudIsSharingDisabled"),
        pbField<T::String, &QMPPlaylist::cloudVersionHash_>(38, "cloudVersionHash"),
        pbField<T::String, &QMPPlaylist::artworkId_>(39, "artworkId"),
        pbField<T::String, &QMPPlaylist::authorHandle_>(40, "authorHandle"),
        pbField<T::String, &QMPPlaylist::cloudUniversalLibraryId_>(41, "cloudUniversalLibraryId"),
        pbField<T::Message, &QMPPlaylist::savantSeedTrackIdentifier_>(42,
                                                                      "savantSeedTrackIdentifier"),
        pbField<T::Message, &QMPPlaylist::items_>(43, "items"),
        pbField<T::String, &QMPPlaylist::secondaryArtworkId_>(44, "secondaryArtworkId"),
        pbField<T::Int32, &QMPPlaylist::secondaryArtworkSourceType_>(45,
                                                                     "secondaryArtworkSourceType"),
    };
    // The span refers to constant data built at compile time, so returning it copies no entries
    // and needs no setup before the first call.
    return kFields;
}

} // namespace platform::medialib
