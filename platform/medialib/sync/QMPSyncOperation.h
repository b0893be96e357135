/*
 * Combines an identifier, an operation type and two possible payloads, a media item or a playlist,
 * in one message.
 */
#pragma once

#include "platform/medialib/sync/QMPMediaItem.h"
#include "platform/medialib/sync/QMPObjectIdentifier.h"
#include "platform/medialib/sync/QMPPlaylist.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// One insert, update or delete of a track or playlist.
class QMPSyncOperation
    : public platform::protobuf::PBMessage<QMPSyncOperation, platform::protobuf::PBHasBits<1>> {
public:
    // The payloads are separate fields, not a union, so the declarations alone do not stop both
    // from being set. operationType is a plain int32_t and can hold values outside any known set.
    PB_BIT_MESSAGE(1, QMPObjectIdentifier, starfoldId, StarfoldId)
    PB_BIT_MESSAGE(3, QMPMediaItem, mediaItem, MediaItem)
    PB_BIT_MESSAGE(4, QMPPlaylist, playlist, Playlist)
    PB_BIT_SCALAR(2, int32_t, operationType, OperationType)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
