#pragma once

#include "platform/medialib/sync/QMPMediaItem.h"
#include "platform/medialib/sync/QMPObjectIdentifier.h"
#include "platform/medialib/sync/QMPPlaylist.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// One insert, update or delete of a track or playlist.
class QMPSyncOperation : public platform::protobuf::PBMessage<QMPSyncOperation> {
public:
    PB_MESSAGE(QMPObjectIdentifier, starfoldId, StarfoldId)
    PB_SCALAR(int32_t, operationType, OperationType)
    PB_MESSAGE(QMPMediaItem, mediaItem, MediaItem)
    PB_MESSAGE(QMPPlaylist, playlist, Playlist)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
