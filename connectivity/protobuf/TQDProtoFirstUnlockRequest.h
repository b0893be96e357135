#pragma once

#include "shared/protobuf/PBAccessors.h"
#include "shared/protobuf/PBRequest.h"

#include <span>

namespace connectivity {

// Asks the peer for its first-unlock state.
class TQDProtoFirstUnlockRequest
    : public shared::protobuf::PBMessage<TQDProtoFirstUnlockRequest, shared::protobuf::PBRequest> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool TQDProtoFirstUnlockRequestReadFrom(TQDProtoFirstUnlockRequest& message,
                                        shared::protobuf::PBDataReader& reader);

} // namespace connectivity
