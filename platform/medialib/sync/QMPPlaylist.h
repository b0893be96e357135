#pragma once

#include "platform/medialib/sync/QMPObjectIdentifier.h"
#include "platform/medialib/sync/QMPPlaylistItems.h"
#include "platform/medialib/sync/QMPSmartPlaylistInfo.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// One synced playlist.
class QMPPlaylist : public platform::protobuf::PBMessage<QMPPlaylist> {
public:
    PB_OBJECT(platform::protobuf::PBString, name, Name)
    PB_SCALAR(int32_t, distinguishedKind, DistinguishedKind)
    PB_SCALAR(int64_t, creationDateTime, CreationDateTime)
    PB_SCALAR(int64_t, modificationDateTime, ModificationDateTime)
    PB_SCALAR(int64_t, lastPlayedDateTime, LastPlayedDateTime)
    PB_OBJECT(platform::protobuf::PBString, playlistDescription, PlaylistDescription)
    PB_SCALAR(bool, owner, Owner)
    PB_SCALAR(bool, editable, Editable)
    PB_SCALAR(int32_t, playCount, PlayCount)
    PB_SCALAR(int32_t, likedState, LikedState)
    PB_MESSAGE(QMPObjectIdentifier, parentIdentifier, ParentIdentifier)
    PB_SCALAR(bool, hidden, Hidden)
    PB_SCALAR(int32_t, type, Type)
    PB_MESSAGE(QMPSmartPlaylistInfo, smartPlaylistInfo, SmartPlaylistInfo)
    PB_SCALAR(int64_t, storeId, StoreId)
    PB_SCALAR(int32_t, sortType, SortType)
    PB_SCALAR(bool, reversedSorting, ReversedSorting)
    PB_SCALAR(int32_t, remoteSourceType, RemoteSourceType)
    PB_OBJECT(platform::protobuf::PBString, cloudGlobalId, CloudGlobalId)
    PB_OBJECT(platform::protobuf::PBString, subscriberURL, SubscriberURL)
    PB_SCALAR(bool, shared, Shared)
    PB_SCALAR(bool, visible, Visible)
    PB_SCALAR(int64_t, authorStoreId, AuthorStoreId)
    PB_OBJECT(platform::protobuf::PBString, authorDisplayName, AuthorDisplayName)
    PB_OBJECT(platform::protobuf::PBString, authorStoreURL, AuthorStoreURL)
    PB_SCALAR(int64_t, minRefreshInterval, MinRefreshInterval)
    PB_SCALAR(int64_t, cloudLastUpdateTime, CloudLastUpdateTime)
    PB_SCALAR(int32_t, subscriberCount, SubscriberCount)
    PB_SCALAR(int32_t, subscriberPlayCount, SubscriberPlayCount)
    PB_SCALAR(int32_t, subscriberLikedCount, SubscriberLikedCount)
    PB_SCALAR(bool, cloudIsSubscribed, CloudIsSubscribed)
    PB_SCALAR(bool, cloudIsCuratorPlaylist, CloudIsCuratorPlaylist)
    PB_OBJECT(platform::protobuf::PBString, externalVendorIdentifier, ExternalVendorIdentifier)
    PB_OBJECT(platform::protobuf::PBString, externalVendorDisplayName, ExternalVendorDisplayName)
    PB_OBJECT(platform::protobuf::PBString, externalVendorTag, ExternalVendorTag)
    PB_SCALAR(bool, externalVendorPlaylist, ExternalVendorPlaylist)
    PB_SCALAR(bool, cloudIsSharingDisabled, CloudIsSharingDisabled)
    PB_OBJECT(platform::protobuf::PBString, cloudVersionHash, CloudVersionHash)
    PB_OBJECT(platform::protobuf::PBString, artworkId, ArtworkId)
    PB_OBJECT(platform::protobuf::PBString, authorHandle, AuthorHandle)
    PB_OBJECT(platform::protobuf::PBString, cloudUniversalLibraryId, CloudUniversalLibraryId)
    PB_MESSAGE(QMPObjectIdentifier, savantSeedTrackIdentifier, SavantSeedTrackIdentifier)
    // The members travel in a message of their own, present even when empty.
    PB_MESSAGE(QMPPlaylistItems, items, Items)
    size_t itemsCount() const { return items_ ? items_->identifiersCount() : 0; }
    const std::shared_ptr<QMPObjectIdentifier>& itemsAtIndex(size_t index) const {
        return items_->identifiersAtIndex(index);
    }
    void addItems(std::shared_ptr<QMPObjectIdentifier> item) {
        if (!items_)
            items_ = std::make_shared<QMPPlaylistItems>();
        items_->addIdentifiers(std::move(item));
    }
    // Leaves the list present and empty.
    void clearItems() { items_ = std::make_shared<QMPPlaylistItems>(); }
    PB_OBJECT(platform::protobuf::PBString, secondaryArtworkId, SecondaryArtworkId)
    PB_SCALAR(int32_t, secondaryArtworkSourceType, SecondaryArtworkSourceType)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
