#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// Ends a sync stream as a failure.
class QMPSyncError : public platform::protobuf::PBMessage<QMPSyncError> {
public:
    PB_SCALAR(int32_t, errorCode, ErrorCode)
    PB_OBJECT(platform::protobuf::PBString, errorDescription, ErrorDescription)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
