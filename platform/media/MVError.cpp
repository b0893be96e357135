/*
 * Builds the errors of media calls; a libav failure keeps its negative code and adds libav's own
 * text to the step that failed.
 */
#include "platform/media/MVError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace platform::media {

Error mediaError(int64_t code, const std::string& description) {
    return Error::withDescription(kMVErrorDomain, code, description);
}

Error libavError(int rc, const std::string& what) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return mediaError(rc, what + ": " + text);
}

} // namespace platform::media
