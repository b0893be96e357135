#include "calendarsync/protobuf/JAVPBStoreWrapper.h"

namespace calendarsync {

using shared::protobuf::PBField;
using shared::protobuf::pbField;
using T = shared::protobuf::PBFieldType;

std::span<const PBField> JAVPBStoreWrapper::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Message, &JAVPBStoreWrapper::attributes_>(1, "attributes"),
    };
    return kFields;
}

} // namespace calendarsync
