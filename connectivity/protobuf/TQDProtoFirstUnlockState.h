#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The sender's own first-unlock state.
class TQDProtoFirstUnlockState : public platform::protobuf::PBMessage<TQDProtoFirstUnlockState> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_SCALAR(bool, firstUnlocked, FirstUnlocked)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool TQDProtoFirstUnlockStateReadFrom(TQDProtoFirstUnlockState& message,
                                      platform::protobuf::PBDataReader& reader);

} // namespace connectivity
