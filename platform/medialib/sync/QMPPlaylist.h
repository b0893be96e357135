/*
 * Models one playlist as a protobuf message, where each macro line declares a field by its number,
 * storage type and accessor names. The playlist's members sit one level down, in a
 * QMPPlaylistItems message reached through items(), and the itemsCount, itemsAtIndex, addItems and
 * clearItems helpers work through that level for the caller. Because items() can be null, having
 * no list and having an empty list are two different states, even though itemsCount() gives 0 for
 * both. fieldTable() exposes the fields as a span of PBField entries.
 */
#pragma once

#include "platform/medialib/sync/QMPObjectIdentifier.h"
#include "platform/medialib/sync/QMPPlaylistItems.h"
#include "platform/medialib/sync/QMPSmartPlaylistInfo.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// One synced playlist.
class QMPPlaylist
    : public platform::protobuf::PBMessage<QMPPlaylist, platform::protobuf::PBHasBits<1>> {
public:
    // The first argument is the protobuf field number, so the order of these lines carries no
    // meaning: nested messages simply stand ahead of the scalars and strings. Numbers identify
    // fields in encoded data, so renumbering one makes existing data unreadable for that field.
    PB_BIT_MESSAGE(11, QMPObjectIdentifier, parentIdentifier, ParentIdentifier)
    PB_BIT_MESSAGE(14, QMPSmartPlaylistInfo, smartPlaylistInfo, SmartPlaylistInfo)
    PB_BIT_MESSAGE(42, QMPObjectIdentifier, savantSeedTrackIdentifier, SavantSeedTrackIdentifier)
    // The members travel in a message of their own, present even when empty.
    PB_BIT_MESSAGE(43, QMPPlaylistItems, items, Items)
    size_t itemsCount() const { return items() ? items()->identifiersCount() : 0; }
    // Requires a present list, since items() is dereferenced without the null test that
    // itemsCount() makes. Keep index below itemsCount(), which also rules out the null case
    // because it is then 0. The result is a reference, so copy the shared_ptr if it must outlive a
    // change to the list.
    const std::shared_ptr<QMPObjectIdentifier>& itemsAtIndex(size_t index) const {
        return items()->identifiersAtIndex(index);
    }
    // Appends at the end, so call order becomes playlist order. On a playlist with no list, the
    // first call creates one and itemsCount() goes from 0 to 1.
    void addItems(std::shared_ptr<QMPObjectIdentifier> item) {
        // Must come before the append below, which dereferences items().
        if (!items())
            setItems(std::make_shared<QMPPlaylistItems>());
        items()->addIdentifiers(std::move(item));
    }
    // Leaves the list present and empty.
    void clearItems() { setItems(std::make_shared<QMPPlaylistItems>()); }
    // Together with the four messages above, these fields use each number from 1 to 45 once, so a
    // new field needs 46 or higher.
    PB_BIT_OBJECT(1, platform::protobuf::PBString, name, Name)
    PB_BIT_SCALAR(2, int32_t, distinguishedKind, DistinguishedKind)
    PB_BIT_SCALAR(3, int64_t, creationDateTime, CreationDateTime)
    PB_BIT_SCALAR(4, int64_t, modificationDateTime, ModificationDateTime)
    PB_BIT_SCALAR(5, int64_t, lastPlayedDateTime, LastPlayedDateTime)
    PB_BIT_OBJECT(6, platform::protobuf::PBString, playlistDescription, PlaylistDescription)
    PB_BIT_SCALAR(7, bool, owner, Owner)
    PB_BIT_SCALAR(8, bool, editable, Editable)
    PB_BIT_SCALAR(9, int32_t, playCount, PlayCount)
    PB_BIT_SCALAR(10, int32_t, likedState, LikedState)
    PB_BIT_SCALAR(12, bool, hidden, Hidden)
    PB_BIT_SCALAR(13, int32_t, type, Type)
    PB_BIT_SCALAR(15, int64_t, storeId, StoreId)
    PB_BIT_SCALAR(16, int32_t, sortType, SortType)
    PB_BIT_SCALAR(17, bool, reversedSorting, ReversedSorting)
    PB_BIT_SCALAR(18, int32_t, remoteSourceType, RemoteSourceType)
    PB_BIT_OBJECT(19, platform::protobuf::PBString, cloudGlobalId, CloudGlobalId)
    PB_BIT_OBJECT(20, platform::protobuf::PBString, subscriberURL, SubscriberURL)
    PB_BIT_SCALAR(21, bool, shared, Shared)
    PB_BIT_SCALAR(22, bool, visible, Visible)
    PB_BIT_SCALAR(23, int64_t, authorStoreId, AuthorStoreId)
    PB_BIT_OBJECT(24, platform::protobuf::PBString, authorDisplayName, AuthorDisplayName)
    PB_BIT_OBJECT(25, platform::protobuf::PBString, authorStoreURL, AuthorStoreURL)
    PB_BIT_SCALAR(26, int64_t, minRefreshInterval, MinRefreshInterval)
    PB_BIT_SCALAR(27, int64_t, cloudLastUpdateTime, CloudLastUpdateTime)
    PB_BIT_SCALAR(28, int32_t, subscriberCount, SubscriberCount)
    PB_BIT_SCALAR(29, int32_t, subscriberPlayCount, SubscriberPlayCount)
    PB_BIT_SCALAR(30, int32_t, subscriberLikedCount, SubscriberLikedCount)
    PB_BIT_SCALAR(31, bool, cloudIsSubscribed, CloudIsSubscribed)
    PB_BIT_SCALAR(32, bool, cloudIsCuratorPlaylist, CloudIsCuratorPlaylist)
    PB_BIT_OBJECT(33, platform::protobuf::PBString, externalVendorIdentifier,
                  ExternalVendorIdentifier)
    PB_BIT_OBJECT(34, platform::protobuf::PBString, externalVendorDisplayName,
                  ExternalVendorDisplayName)
    PB_BIT_OBJECT(35, platform::protobuf::PBString, externalVendorTag, ExternalVendorTag)
    PB_BIT_SCALAR(36, bool, externalVendorPlaylist, ExternalVendorPlaylist)
    PB_BIT_SCALAR(37, bool, cloudIsSharingDisabled, CloudIsSharingDisabled)
    PB_BIT_OBJECT(38, platform::protobuf::PBString, cloudVersionHash, CloudVersionHash)
    PB_BIT_OBJECT(39, platform::protobuf::PBString, artworkId, ArtworkId)
    PB_BIT_OBJECT(40, platform::protobuf::PBString, authorHandle, AuthorHandle)
    PB_BIT_OBJECT(41, platform::protobuf::PBString, cloudUniversalLibraryId,
                  CloudUniversalLibraryId)
    PB_BIT_OBJECT(44, platform::protobuf::PBString, secondaryArtworkId, SecondaryArtworkId)
    PB_BIT_SCALAR(45, int32_t, secondaryArtworkSourceType, SecondaryArtworkSourceType)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
