#pragma once

#include "shared/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The sender's own first-unlock state.
class TQDProtoFirstUnlockState : public shared::protobuf::PBMessage<TQDProtoFirstUnlockState> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_SCALAR(bool, firstUnlocked, FirstUnlocked)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool TQDProtoFirstUnlockStateReadFrom(TQDProtoFirstUnlockState& message,
                                      shared::protobuf::PBDataReader& reader);

} // namespace connectivity
