/*
 * Maps a song's playback details to protobuf fields 1 to 19, from codec and sample rate to gapless
 * and volume values.
 */
#include "platform/medialib/sync/QMPPlaybackInfo.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

// Names in the table repeat the member names without the underscore, so renaming a member means
// changing the header, the member pointer and the string together.
std::span<const PBField> QMPPlaybackInfo::fieldTable() {
    // startTime and stopTime are the only Float entries. In the protobuf format a float takes four
    // fixed bytes after its key, while the integer types here are varints, so turning one into the
    // other would break the reading of data already written. For startTime the key is 16 times 8
    // plus wire type 5, or 133, encoded as 85 01.
    static constexpr PBField kFields[] = {
        pbField<T::Int32, &QMPPlaybackInfo::beatsPerMinute_>(1, "beatsPerMinute"),
        pbField<T::Int32, &QMPPlaybackInfo::bitRate_>(2, "bitRate"),
        pbField<T::Int32, &QMPPlaybackInfo::codecType_>(3, "codecType"),
        pbField<T::Int32, &QMPPlaybackInfo::codecSubType_>(4, "codecSubType"),
        pbField<T::Int32, &QMPPlaybackInfo::dataKind_>(5, "dataKind"),
        pbField<T::String, &QMPPlaybackInfo::dataUrl_>(6, "dataUrl"),
        pbField<T::Int64, &QMPPlaybackInfo::durationInSamples_>(7, "durationInSamples"),
        pbField<T::String, &QMPPlaybackInfo::eqPreset_>(8, "eqPreset"),
        pbField<T::String, &QMPPlaybackInfo::playbackFormat_>(9, "playbackFormat"),
        pbField<T::Int64, &QMPPlaybackInfo::gaplessHeuristicCode_>(10, "gaplessHeuristicCode"),
        pbField<T::Int64, &QMPPlaybackInfo::gaplessHeuristicDelayCode_>(
            11, "gaplessHeuristicDelayCode"),
        pbField<T::Int64, &QMPPlaybackInfo::gaplessEncodingDrainCode_>(12,
                                                                       "gaplessEncodingDrainCode"),
        pbField<T::Int64, &QMPPlaybackInfo::gaplessFrameResyncCode_>(13, "gaplessFrameResyncCode"),
        pbField<T::Int32, &QMPPlaybackInfo::relativeVolume_>(14, "relativeVolume"),
        pbField<T::Int32, &QMPPlaybackInfo::sampleRate_>(15, "sampleRate"),
        pbField<T::Float, &QMPPlaybackInfo::startTime_>(16, "startTime"),
        pbField<T::Float, &QMPPlaybackInfo::stopTime_>(17, "stopTime"),
        pbField<T::Int64, &QMPPlaybackInfo::volumeNormalizationEnergy_>(
            18, "volumeNormalizationEnergy"),
        pbField<T::Int32, &QMPPlaybackInfo::progressionDirection_>(19, "progressionDirection"),
    };
    // The same static array is returned on each call, so callers may keep the span.
    return kFields;
}

} // namespace platform::medialib
