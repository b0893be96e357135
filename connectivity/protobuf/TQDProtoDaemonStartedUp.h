#pragma once

#include "shared/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The phone's daemon has started; known by its payload type alone.
class TQDProtoDaemonStartedUp : public shared::protobuf::PBMessage<TQDProtoDaemonStartedUp> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool TQDProtoDaemonStartedUpReadFrom(TQDProtoDaemonStartedUp& message,
                                     shared::protobuf::PBDataReader& reader);

} // namespace connectivity
