/*
 * Declares the playback details as a flat message of numbers and strings, with no nested message.
 * Members have the width their table entries name, so the two have to change together.
 */
#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// How a song's file plays.
class QMPPlaybackInfo
    : public platform::protobuf::PBMessage<QMPPlaybackInfo, platform::protobuf::PBHasBits<1>> {
public:
    // Numbers run from 1 to 19 in the order of the table in QMPPlaybackInfo.cpp. The four gapless
    // values are int64_t like durationInSamples, while relativeVolume and sampleRate are int32_t;
    // copying a 64-bit value into one of the narrower fields could lose its upper bits.
    PB_BIT_SCALAR(1, int32_t, beatsPerMinute, BeatsPerMinute)
    PB_BIT_SCALAR(2, int32_t, bitRate, BitRate)
    PB_BIT_SCALAR(3, int32_t, codecType, CodecType)
    PB_BIT_SCALAR(4, int32_t, codecSubType, CodecSubType)
    PB_BIT_SCALAR(5, int32_t, dataKind, DataKind)
    PB_BIT_OBJECT(6, platform::protobuf::PBString, dataUrl, DataUrl)
    PB_BIT_SCALAR(7, int64_t, durationInSamples, DurationInSamples)
    PB_BIT_OBJECT(8, platform::protobuf::PBString, eqPreset, EqPreset)
    PB_BIT_OBJECT(9, platform::protobuf::PBString, playbackFormat, PlaybackFormat)
    PB_BIT_SCALAR(10, int64_t, gaplessHeuristicCode, GaplessHeuristicCode)
    PB_BIT_SCALAR(11, int64_t, gaplessHeuristicDelayCode, GaplessHeuristicDelayCode)
    PB_BIT_SCALAR(12, int64_t, gaplessEncodingDrainCode, GaplessEncodingDrainCode)
    PB_BIT_SCALAR(13, int64_t, gaplessFrameResyncCode, GaplessFrameResyncCode)
    PB_BIT_SCALAR(14, int32_t, relativeVolume, RelativeVolume)
    PB_BIT_SCALAR(15, int32_t, sampleRate, SampleRate)
    PB_BIT_SCALAR(16, float, startTime, StartTime)
    PB_BIT_SCALAR(17, float, stopTime, StopTime)
    PB_BIT_SCALAR(18, int64_t, volumeNormalizationEnergy, VolumeNormalizationEnergy)
    PB_BIT_SCALAR(19, int32_t, progressionDirection, ProgressionDirection)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
