#pragma once

#include "platform/protobuf/PBAccessors.h"
#include "platform/protobuf/PBRequest.h"

#include <span>

namespace connectivity {

// Asks the peer for its first-unlock state.
class TQDProtoFirstUnlockRequest
    : public platform::protobuf::PBMessage<TQDProtoFirstUnlockRequest, platform::protobuf::PBRequest> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool TQDProtoFirstUnlockRequestReadFrom(TQDProtoFirstUnlockRequest& message,
                                        platform::protobuf::PBDataReader& reader);

} // namespace connectivity
