/*
 * Pairs a numeric error code with a descriptive string.
 */
#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// Ends a sync stream as a failure.
class QMPSyncError
    : public platform::protobuf::PBMessage<QMPSyncError, platform::protobuf::PBHasBits<1>> {
public:
    // The code is a signed 32-bit value, which the table has to describe as Int32, not Uint32.
    PB_BIT_SCALAR(1, int32_t, errorCode, ErrorCode)
    PB_BIT_OBJECT(2, platform::protobuf::PBString, errorDescription, ErrorDescription)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
