#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// Whether the complication side handled the paired-sync start.
class TQDProtoTwinstartComplicationsStartedAck
    : public platform::protobuf::PBMessage<TQDProtoTwinstartComplicationsStartedAck> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_SCALAR(bool, success, Success)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool TQDProtoTwinstartComplicationsStartedAckReadFrom(
    TQDProtoTwinstartComplicationsStartedAck& message, platform::protobuf::PBDataReader& reader);

} // namespace connectivity
