#include "connectivity/protobuf/TQDProtoFirstUnlockAck.h"

namespace connectivity {

using shared::protobuf::PBField;
using shared::protobuf::pbField;
using T = shared::protobuf::PBFieldType;
using M = TQDProtoFirstUnlockAck;

std::span<const PBField> TQDProtoFirstUnlockAck::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::Bool, &M::acknowledgedState_>(2, "acknowledgedState"),
    };
    return kFields;
}

bool TQDProtoFirstUnlockAckReadFrom(TQDProtoFirstUnlockAck& message,
                                    shared::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
