#pragma once

#include "platform/foundation/Value.h"
#include "platform/medialib/sync/QMPMediaSyncPackage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mediasync {

// What a sample stream holds, in this order: a header, the track inserts, the playlist
// inserts, an error package; the last package written carries lastPackage.
struct MediaSyncSample {
    bool header = true;
    bool resetSync = false; // the header's syncType 1
    uint32_t tracks = 0;    // track i: sync id 1000 + i in the sync library, "Track i"
    uint32_t playlists = 0; // playlist j: "Playlist j", the first ten tracks as members
    std::optional<int32_t> errorCode;
    bool last = true; // false: no package carries lastPackage
    std::string syncLibrary = "phone-library";
};

std::vector<std::shared_ptr<platform::medialib::QMPMediaSyncPackage>>
makeMediaSyncSamplePackages(const MediaSyncSample& sample);
// The packages as one stream of frames.
platform::Data makeMediaSyncStream(
    const std::vector<std::shared_ptr<platform::medialib::QMPMediaSyncPackage>>& packages);

} // namespace mediasync
