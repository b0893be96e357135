#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// How a song's file plays.
class QMPPlaybackInfo : public platform::protobuf::PBMessage<QMPPlaybackInfo> {
public:
    PB_SCALAR(int32_t, beatsPerMinute, BeatsPerMinute)
    PB_SCALAR(int32_t, bitRate, BitRate)
    PB_SCALAR(int32_t, codecType, CodecType)
    PB_SCALAR(int32_t, codecSubType, CodecSubType)
    PB_SCALAR(int32_t, dataKind, DataKind)
    PB_OBJECT(platform::protobuf::PBString, dataUrl, DataUrl)
    PB_SCALAR(int64_t, durationInSamples, DurationInSamples)
    PB_OBJECT(platform::protobuf::PBString, eqPreset, EqPreset)
    PB_OBJECT(platform::protobuf::PBString, playbackFormat, PlaybackFormat)
    PB_SCALAR(int64_t, gaplessHeuristicCode, GaplessHeuristicCode)
    PB_SCALAR(int64_t, gaplessHeuristicDelayCode, GaplessHeuristicDelayCode)
    PB_SCALAR(int64_t, gaplessEncodingDrainCode, GaplessEncodingDrainCode)
    PB_SCALAR(int64_t, gaplessFrameResyncCode, GaplessFrameResyncCode)
    PB_SCALAR(int32_t, relativeVolume, RelativeVolume)
    PB_SCALAR(int32_t, sampleRate, SampleRate)
    PB_SCALAR(float, startTime, StartTime)
    PB_SCALAR(float, stopTime, StopTime)
    PB_SCALAR(int64_t, volumeNormalizationEnergy, VolumeNormalizationEnergy)
    PB_SCALAR(int32_t, progressionDirection, ProgressionDirection)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
