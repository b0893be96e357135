#pragma once

#include "platform/media/MVAssetTrack.h"
#include "platform/media/MVTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {

// A movie file, read once when made: its duration, streams and metadata. A file that is there
// but is no movie we read (truncated, no streams, a broken header) still makes an asset, with
// an invalid duration and no tracks; readers open it again through the asset's descriptor.
class MVAsset {
public:
    // Null when the file cannot be opened for reading or is no regular file.
    static std::shared_ptr<MVAsset> assetWithURL(const std::string& path);
    // Over a descriptor the caller opened (and still owns): the asset keeps its own copy.
    static std::shared_ptr<MVAsset> assetWithDescriptor(int fd);
    ~MVAsset();
    MVAsset(const MVAsset&) = delete;
    MVAsset& operator=(const MVAsset&) = delete;

    MVTime duration() const { return duration_; }
    // False when the file could not be parsed as a movie.
    bool isReadable() const { return readable_; }
    const std::vector<MVAssetTrack>& tracks() const { return tracks_; }
    std::vector<MVAssetTrack> tracksWithMediaType(const std::string& mediaType) const;
    std::optional<MVAssetTrack> firstVideoTrack() const;
    // The movie's own items (the container's tags), in the file's order.
    const std::vector<MVMetadataItem>& metadata() const { return metadata_; }
    int descriptor() const { return fd_; }

    explicit MVAsset(int ownedFd);

private:
    void read();

    int fd_;
    bool readable_ = false;
    MVTime duration_;
    std::vector<MVAssetTrack> tracks_;
    std::vector<MVMetadataItem> metadata_;
};

} // namespace platform::media
