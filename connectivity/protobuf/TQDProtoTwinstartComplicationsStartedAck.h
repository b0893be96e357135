#pragma once

#include "shared/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// Whether the complication side handled the paired-sync start.
class TQDProtoTwinstartComplicationsStartedAck
    : public shared::protobuf::PBMessage<TQDProtoTwinstartComplicationsStartedAck> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_SCALAR(bool, success, Success)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool TQDProtoTwinstartComplicationsStartedAckReadFrom(
    TQDProtoTwinstartComplicationsStartedAck& message, shared::protobuf::PBDataReader& reader);

} // namespace connectivity
