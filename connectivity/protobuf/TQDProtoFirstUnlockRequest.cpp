#include "connectivity/protobuf/TQDProtoFirstUnlockRequest.h"

namespace connectivity {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = TQDProtoFirstUnlockRequest;

std::span<const PBField> TQDProtoFirstUnlockRequest::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
    };
    return kFields;
}

bool TQDProtoFirstUnlockRequestReadFrom(TQDProtoFirstUnlockRequest& message,
                                        platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
