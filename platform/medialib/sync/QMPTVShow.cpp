/*
 * Supplies the field table for a TV episode, with three strings, one number and two nested
 * messages.
 */
#include "platform/medialib/sync/QMPTVShow.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPTVShow::fieldTable() {
    // episodeId and episodeSortId are both strings, unlike seasonNumber, so their entries must use
    // String even when the text looks numeric.
    static constexpr PBField kFields[] = {
        pbField<T::String, &QMPTVShow::episodeId_>(1, "episodeId"),
        pbField<T::String, &QMPTVShow::episodeSortId_>(2, "episodeSortId"),
        pbField<T::Int32, &QMPTVShow::seasonNumber_>(3, "seasonNumber"),
        pbField<T::String, &QMPTVShow::networkName_>(4, "networkName"),
        pbField<T::Message, &QMPTVShow::series_>(5, "series"),
        pbField<T::Message, &QMPTVShow::artist_>(6, "artist"),
    };
    // The view stays valid for the life of the program.
    return kFields;
}

} // namespace platform::medialib
