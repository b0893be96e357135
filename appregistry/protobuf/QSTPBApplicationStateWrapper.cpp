#include "appregistry/protobuf/QSTPBApplicationStateWrapper.h"

namespace appregistry {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = QSTPBApplicationStateWrapper;

std::span<const PBField> QSTPBApplicationStateWrapper::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Bool, &M::isRestricted_>(1, "isRestricted"),
        pbField<T::Bool, &M::isRemovedSystemApp_>(2, "isRemovedSystemApp"),
    };
    return kFields;
}

bool QSTPBApplicationStateWrapperReadFrom(QSTPBApplicationStateWrapper& message,
                                          platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace appregistry
