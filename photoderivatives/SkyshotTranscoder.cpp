/*
 * Supplies the platform library's file-to-JPEG function as a callable value.
 */
#include "photoderivatives/SkyshotTranscoder.h"

#include "platform/imaging/QIQuince.h"

namespace stillforge {

SkyshotTranscoder::Transcode SkyshotTranscoder::library() {
    return &platform::imaging::QIQuinceTranscodeImageFileToJPEG;
}

} // namespace stillforge
