/*
 * Maps an object's kind number and its list of library identifiers to protobuf fields 1 and 2.
 */
#include "platform/medialib/sync/QMPObjectIdentifier.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPObjectIdentifier::fieldTable() {
    // RepeatedMessage marks a list: field 2 occurs once in the encoded data for each library
    // identifier, and not at all for an empty list.
    static constexpr PBField kFields[] = {
        pbField<T::Int32, &QMPObjectIdentifier::mediaObjectType_>(1, "mediaObjectType"),
        pbField<T::RepeatedMessage, &QMPObjectIdentifier::libraryIdentifiers_>(
            2, "libraryIdentifiers"),
    };
    return kFields;
}

} // namespace platform::medialib
