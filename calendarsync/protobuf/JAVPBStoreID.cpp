/*
 * Lists the wire layout of a store identifier, a string and a flag, as a static table.
 */
#include "calendarsync/protobuf/JAVPBStoreID.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBStoreID::fieldTable() {
    // isLocalStore is 2 here but 20 in JAVPBStoreAttributes.
    static constexpr PBField kFields[] = {
        pbField<T::String, &JAVPBStoreID::persistentID_>(1, "persistentID"),
        pbField<T::Bool, &JAVPBStoreID::isLocalStore_>(2, "isLocalStore"),
    };
    return kFields;
}

} // namespace calendarsync
