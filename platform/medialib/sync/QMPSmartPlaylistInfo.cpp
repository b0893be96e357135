/*
 * Supplies the field table for smart playlist rules, mapping eleven members to protobuf types,
 * numbers and names.
 */
#include "platform/medialib/sync/QMPSmartPlaylistInfo.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPSmartPlaylistInfo::fieldTable() {
    // The type in each entry has to agree with the member's C++ type in the header: Uint32 goes
    // with uint32_t, Int32 with int32_t and Bytes with PBBytes. Changing a field therefore means
    // editing both places, and its number must stay the same in both.
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &QMPSmartPlaylistInfo::evaluationOrder_>(1, "evaluationOrder"),
        pbField<T::Bool, &QMPSmartPlaylistInfo::dynamic_>(2, "dynamic"),
        pbField<T::Bool, &QMPSmartPlaylistInfo::filtered_>(3, "filtered"),
        pbField<T::Bool, &QMPSmartPlaylistInfo::savant_>(4, "savant"),
        pbField<T::Bool, &QMPSmartPlaylistInfo::enabledItemsOnly_>(5, "enabledItemsOnly"),
        pbField<T::Bool, &QMPSmartPlaylistInfo::limited_>(6, "limited"),
        pbField<T::Int32, &QMPSmartPlaylistInfo::limitKind_>(7, "limitKind"),
        pbField<T::Uint32, &QMPSmartPlaylistInfo::limitOrder_>(8, "limitOrder"),
        pbField<T::Uint32, &QMPSmartPlaylistInfo::limitValue_>(9, "limitValue"),
        pbField<T::Bool, &QMPSmartPlaylistInfo::reverseLimitOrder_>(10, "reverseLimitOrder"),
        pbField<T::Bytes, &QMPSmartPlaylistInfo::smartCriteria_>(11, "smartCriteria"),
    };
    // The span's length follows the array, so an added entry is included without further edits.
    return kFields;
}

} // namespace platform::medialib
