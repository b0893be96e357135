#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The phone started paired sync of complications; known by its payload type alone.
class TQDProtoTwinstartComplicationsStarted
    : public platform::protobuf::PBMessage<TQDProtoTwinstartComplicationsStarted> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool TQDProtoTwinstartComplicationsStartedReadFrom(TQDProtoTwinstartComplicationsStarted& message,
                                                   platform::protobuf::PBDataReader& reader);

} // namespace connectivity
