#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// Opens a sync stream: how many packages follow and what kind of sync it is.
class QMPSyncHeader : public platform::protobuf::PBMessage<QMPSyncHeader> {
public:
    PB_SCALAR(uint32_t, totalPackages, TotalPackages)
    PB_SCALAR(int32_t, syncType, SyncType)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
