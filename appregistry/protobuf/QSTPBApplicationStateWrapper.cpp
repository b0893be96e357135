#include "appregistry/protobuf/QSTPBApplicationStateWrapper.h"

namespace appregistry {

using shared::protobuf::PBField;
using shared::protobuf::pbField;
using T = shared::protobuf::PBFieldType;
using M = QSTPBApplicationStateWrapper;

std::span<const PBField> QSTPBApplicationStateWrapper::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Bool, &M::isRestricted_>(1, "isRestricted"),
        pbField<T::Bool, &M::isRemovedSystemApp_>(2, "isRemovedSystemApp"),
    };
    return kFields;
}

bool QSTPBApplicationStateWrapperReadFrom(QSTPBApplicationStateWrapper& message,
                                          shared::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace appregistry
