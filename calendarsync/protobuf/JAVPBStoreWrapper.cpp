/*
 * Lists the wire layout of the store wrapper, a single nested message.
 */
#include "calendarsync/protobuf/JAVPBStoreWrapper.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBStoreWrapper::fieldTable() {
    // A nested message is length-delimited, so its tag is (1 << 3) | 2 = 10.
    static constexpr PBField kFields[] = {
        pbField<T::Message, &JAVPBStoreWrapper::attributes_>(1, "attributes"),
    };
    return kFields;
}

} // namespace calendarsync
