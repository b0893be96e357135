#include "connectivity/protobuf/TQDProtoMessageResponse.h"

namespace connectivity {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = TQDProtoMessageResponse;

std::span<const PBField> TQDProtoMessageResponse::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::Bytes, &M::clientData_>(2, "clientData"),
        pbField<T::Uint32, &M::errorCode_>(3, "errorCode"),
        pbField<T::Bool, &M::dictionaryMessage_>(4, "dictionaryMessage"),
    };
    return kFields;
}

bool TQDProtoMessageResponseReadFrom(TQDProtoMessageResponse& message,
                                     platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
