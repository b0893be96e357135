/*
 * Maps a library's name and its 64-bit id to protobuf fields 1 and 2.
 */
#include "platform/medialib/sync/QMPLibraryIdentifier.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

// QMPObjectIdentifier repeats this message, so one encoded object can hold several of these pairs,
// each numbered from 1 again within its own message.
std::span<const PBField> QMPLibraryIdentifier::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::String, &QMPLibraryIdentifier::libraryName_>(1, "libraryName"),
        pbField<T::Int64, &QMPLibraryIdentifier::libraryId_>(2, "libraryId"),
    };
    return kFields;
}

} // namespace platform::medialib
