/*
 * Converts between a list of chapter start times in seconds and a packed table of big-endian
 * milliseconds.
 */
#include "platform/medialib/SV3ChapterTableReader.h"

#include <cmath>

namespace platform::medialib {

namespace {

uint32_t readU32(const Data& data, size_t offset) {
    return uint32_t(data[offset]) << 24 | uint32_t(data[offset + 1]) << 16 |
           uint32_t(data[offset + 2]) << 8 | uint32_t(data[offset + 3]);
}

void appendU32(Data& data, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        data.push_back(uint8_t(v >> shift));
}

} // namespace

void SV3ChapterTableReader::enumerateChapterStartTimes(
    const std::function<void(double seconds)>& block) const {
    if (data_.size() < 4)
        return;
    const uint32_t count = readU32(data_, 0);
    // The stored count is not enough: with a count of 2 in 10 bytes, the second entry would need
    // 12, so only the first is reported.
    for (uint32_t i = 0; i < count && 4 + 4 * size_t(i) + 4 <= data_.size(); ++i)
        block(readU32(data_, 4 + 4 * size_t(i)) / 1000.0);
}

Data SV3ChapterTableReader::flattenedChapterDataWithStartTimes(const std::vector<double>& seconds) {
    Data data;
    appendU32(data, uint32_t(seconds.size()));
    // 1.5 seconds is written as 1500; fmax turns negative times and NaN into 0.
    for (double s : seconds)
        appendU32(data, uint32_t(std::llround(std::fmax(s, 0.0) * 1000)));
    return data;
}

} // namespace platform::medialib
