#include "appregistry/protobuf/QSTPBPeekcardWrapper.h"

namespace appregistry {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = QSTPBPeekcardWrapper;

std::span<const PBField> QSTPBPeekcardWrapper::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::String, &M::appID_>(1, "appID"),
        pbField<T::String, &M::displayName_>(2, "displayName"),
        pbField<T::String, &M::peekcardID_>(3, "peekcardID"),
        pbField<T::RepeatedString, &M::localizedDisplayNameMapKeys_>(4,
                                                                     "localizedDisplayNameMapKeys"),
        pbField<T::RepeatedString, &M::localizedDisplayNameMapValues_>(
            5, "localizedDisplayNameMapValues"),
    };
    return kFields;
}

bool QSTPBPeekcardWrapperReadFrom(QSTPBPeekcardWrapper& message,
                                  platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace appregistry
