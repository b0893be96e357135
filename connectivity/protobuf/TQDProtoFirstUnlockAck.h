#pragma once

#include "shared/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The first-unlock state the acknowledging side now holds for its peer.
class TQDProtoFirstUnlockAck : public shared::protobuf::PBMessage<TQDProtoFirstUnlockAck> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_SCALAR(bool, acknowledgedState, AcknowledgedState)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool TQDProtoFirstUnlockAckReadFrom(TQDProtoFirstUnlockAck& message,
                                    shared::protobuf::PBDataReader& reader);

} // namespace connectivity
