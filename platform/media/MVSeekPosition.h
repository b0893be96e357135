#pragma once

#include <cstdint>

namespace platform::media {

// Where a seek of one of our I/O contexts lands, as libav asks it (`whence` with
// AVSEEK_SIZE for the size): the new position, now in `position`, or a libav error.
int64_t MVSeekPosition(int64_t& position, int64_t size, int64_t offset, int whence);

} // namespace platform::media
