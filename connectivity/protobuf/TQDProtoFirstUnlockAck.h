#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The first-unlock state the acknowledging side now holds for its peer.
class TQDProtoFirstUnlockAck : public platform::protobuf::PBMessage<TQDProtoFirstUnlockAck> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_SCALAR(bool, acknowledgedState, AcknowledgedState)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool TQDProtoFirstUnlockAckReadFrom(TQDProtoFirstUnlockAck& message,
                                    platform::protobuf::PBDataReader& reader);

} // namespace connectivity
