#include "connectivity/protobuf/TQDProtoFirstUnlockState.h"

namespace connectivity {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = TQDProtoFirstUnlockState;

std::span<const PBField> TQDProtoFirstUnlockState::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::Bool, &M::firstUnlocked_>(2, "firstUnlocked"),
    };
    return kFields;
}

bool TQDProtoFirstUnlockStateReadFrom(TQDProtoFirstUnlockState& message,
                                      platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
