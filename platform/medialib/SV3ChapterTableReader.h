#pragma once

#include "platform/foundation/Value.h"

#include <functional>

namespace platform::medialib {

// Reads a track's flattened chapter data: a big-endian u32 count, then per chapter its start
// time in milliseconds as a big-endian u32. A table cut short yields the chapters whole
// before the cut.
class SV3ChapterTableReader {
public:
    explicit SV3ChapterTableReader(const Data& flattened) : data_(flattened) {}
    void enumerateChapterStartTimes(const std::function<void(double seconds)>& block) const;
    static Data flattenedChapterDataWithStartTimes(const std::vector<double>& seconds);

private:
    const Data& data_;
};

} // namespace platform::medialib
