/*
 * Turns a libav seek request into an absolute position, storing it only when it is not negative.
 */
#include "platform/media/MVSeekPosition.h"

#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace platform::media {

int64_t MVSeekPosition(int64_t& position, int64_t size, int64_t offset, int whence) {
    // libav may add AVSEEK_FORCE to any origin; masking it out lets the cases match.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += position;
        break;
    case SEEK_END:
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    position = offset;
    return offset;
}

} // namespace platform::media
