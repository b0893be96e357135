#pragma once

#include "platform/foundation/Value.h"
#include "platform/medialib/sync/QMPMediaSyncPackage.h"

#include <optional>
#include <span>

namespace platform::medialib {

// Appends one frame of a media sync stream: the body's length as a varint, then the body.
void QMPAppendMediaSyncFrame(platform::Data& stream, const QMPMediaSyncPackage& package);

// One frame read from the front of the bytes: the package and the bytes the frame took. None
// when the bytes hold no whole frame yet; a package that fails to read sets failed.
struct QMPMediaSyncFrame {
    std::shared_ptr<QMPMediaSyncPackage> package;
    size_t size = 0;
};
std::optional<QMPMediaSyncFrame> QMPReadMediaSyncFrame(std::span<const uint8_t> bytes,
                                                       bool* failed);

} // namespace platform::medialib
