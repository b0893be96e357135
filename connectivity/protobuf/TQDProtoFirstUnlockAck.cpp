#include "connectivity/protobuf/TQDProtoFirstUnlockAck.h"

namespace connectivity {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = TQDProtoFirstUnlockAck;

std::span<const PBField> TQDProtoFirstUnlockAck::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::Bool, &M::acknowledgedState_>(2, "acknowledgedState"),
    };
    return kFields;
}

bool TQDProtoFirstUnlockAckReadFrom(TQDProtoFirstUnlockAck& message,
                                    platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
