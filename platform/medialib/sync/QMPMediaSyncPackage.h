#pragma once

#include "platform/medialib/sync/QMPSyncError.h"
#include "platform/medialib/sync/QMPSyncHeader.h"
#include "platform/medialib/sync/QMPSyncOperation.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// One frame's body in a media sync stream.
class QMPMediaSyncPackage : public platform::protobuf::PBMessage<QMPMediaSyncPackage> {
public:
    PB_SCALAR(int32_t, type, Type)
    PB_MESSAGE(QMPSyncHeader, header, Header)
    PB_MESSAGE(QMPSyncError, error, Error)
    PB_MESSAGE(QMPSyncOperation, syncOperation, SyncOperation)
    PB_SCALAR(bool, lastPackage, LastPackage)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
