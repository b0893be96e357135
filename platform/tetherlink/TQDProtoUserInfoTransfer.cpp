#include "platform/tetherlink/TQDProtoUserInfoTransfer.h"

namespace platform::tetherlink {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = TQDProtoUserInfoTransfer;

std::span<const PBField> TQDProtoUserInfoTransfer::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::Bytes, &M::clientData_>(2, "clientData"),
        pbField<T::String, &M::transferIdentifier_>(3, "transferIdentifier"),
    };
    return kFields;
}

bool TQDProtoUserInfoTransferReadFrom(TQDProtoUserInfoTransfer& message,
                                      platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace platform::tetherlink
