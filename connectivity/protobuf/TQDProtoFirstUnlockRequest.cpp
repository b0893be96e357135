#include "connectivity/protobuf/TQDProtoFirstUnlockRequest.h"

namespace connectivity {

using shared::protobuf::PBField;
using shared::protobuf::pbField;
using T = shared::protobuf::PBFieldType;
using M = TQDProtoFirstUnlockRequest;

std::span<const PBField> TQDProtoFirstUnlockRequest::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
    };
    return kFields;
}

bool TQDProtoFirstUnlockRequestReadFrom(TQDProtoFirstUnlockRequest& message,
                                        shared::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
