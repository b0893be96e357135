/*
 * Supplies the field table that ties each podcast member to its protobuf type, number and name.
 */
#include "platform/medialib/sync/QMPPodcast.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPPodcast::fieldTable() {
    // Static storage is required here, because the returned span does not own the entries.
    static constexpr PBField kFields[] = {
        pbField<T::String, &QMPPodcast::externalGuid_>(1, "externalGuid"),
        pbField<T::String, &QMPPodcast::feedUrl_>(2, "feedUrl"),
        pbField<T::Message, &QMPPodcast::series_>(3, "series"),
        pbField<T::Message, &QMPPodcast::artist_>(4, "artist"),
    };
    // The array converts to a span of four entries, its length taken from the initializer.
    return kFields;
}

} // namespace platform::medialib
