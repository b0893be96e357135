/*
 * Declares the package that QMPAppendMediaSyncFrame encodes and QMPReadMediaSyncFrame decodes. An
 * encoded protobuf message does not carry its own length, which is why the frame around it does.
 */
#pragma once

#include "platform/medialib/sync/QMPSyncError.h"
#include "platform/medialib/sync/QMPSyncHeader.h"
#include "platform/medialib/sync/QMPSyncOperation.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// One frame's body in a media sync stream.
class QMPMediaSyncPackage
    : public platform::protobuf::PBMessage<QMPMediaSyncPackage, platform::protobuf::PBHasBits<1>> {
public:
    // The nested messages stand before the scalars, so the order here is not that of the numbers;
    // 1 to 5 agree with the table in QMPMediaSyncPackage.cpp.
    PB_BIT_MESSAGE(2, QMPSyncHeader, header, Header)
    PB_BIT_MESSAGE(3, QMPSyncError, error, Error)
    PB_BIT_MESSAGE(4, QMPSyncOperation, syncOperation, SyncOperation)
    PB_BIT_SCALAR(1, int32_t, type, Type)
    PB_BIT_SCALAR(5, bool, lastPackage, LastPackage)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
