/*
 * Supplies the field table for a series, pairing its two strings with their protobuf numbers.
 */
#include "platform/medialib/sync/QMPSeries.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPSeries::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::String, &QMPSeries::name_>(1, "name"),
        pbField<T::String, &QMPSeries::sortName_>(2, "sortName"),
    };
    // Returns a view of the static array, not a copy.
    return kFields;
}

} // namespace platform::medialib
