#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The phone's daemon has started; known by its payload type alone.
class TQDProtoDaemonStartedUp : public platform::protobuf::PBMessage<TQDProtoDaemonStartedUp> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool TQDProtoDaemonStartedUpReadFrom(TQDProtoDaemonStartedUp& message,
                                     platform::protobuf::PBDataReader& reader);

} // namespace connectivity
