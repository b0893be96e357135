#include "connectivity/protobuf/TQDProtoMessageRequest.h"

namespace connectivity {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = TQDProtoMessageRequest;

std::span<const PBField> TQDProtoMessageRequest::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::Bytes, &M::clientData_>(2, "clientData"),
        pbField<T::Bool, &M::expectsResponse_>(3, "expectsResponse"),
        pbField<T::Bool, &M::dictionaryMessage_>(4, "dictionaryMessage"),
        pbField<T::Bool, &M::isInUse_>(5, "isInUse"),
    };
    return kFields;
}

bool TQDProtoMessageRequestReadFrom(TQDProtoMessageRequest& message,
                                    platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
