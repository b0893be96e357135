#pragma once

#include "shared/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The phone started paired sync of complications; known by its payload type alone.
class TQDProtoTwinstartComplicationsStarted
    : public shared::protobuf::PBMessage<TQDProtoTwinstartComplicationsStarted> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool TQDProtoTwinstartComplicationsStartedReadFrom(TQDProtoTwinstartComplicationsStarted& message,
                                                   shared::protobuf::PBDataReader& reader);

} // namespace connectivity
