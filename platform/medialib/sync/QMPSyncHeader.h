#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// Opens a sync stream: how many packages follow and what kind of sync it is.
class QMPSyncHeader
    : public platform::protobuf::PBMessage<QMPSyncHeader, platform::protobuf::PBHasBits<1>> {
public:
    PB_BIT_SCALAR(1, uint32_t, totalPackages, TotalPackages)
    PB_BIT_SCALAR(2, int32_t, syncType, SyncType)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
