#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace songvaultd {

class SVDMediaLibraryPath;

// A file a downloader named, open when it is a regular file beneath the media root reached
// without following a link. Any other path reads as a missing file.
class SVDDownloadedAssetFile {
public:
    SVDDownloadedAssetFile(const SVDMediaLibraryPath& root, const std::string& devicePath);
    ~SVDDownloadedAssetFile();
    SVDDownloadedAssetFile(const SVDDownloadedAssetFile&) = delete;
    SVDDownloadedAssetFile& operator=(const SVDDownloadedAssetFile&) = delete;

    bool exists() const { return fd_ >= 0; }
    // 0, ENOENT, or why the path was refused.
    int openError() const { return error_; }
    // Missing is no refusal: a path outside the root, or one through a link, is.
    bool refused() const { return error_ != 0 && error_ != ENOENT; }
    int fd() const { return fd_; }
    const std::string& hostPath() const { return hostPath_; }
    std::optional<uint64_t> size() const;
    // The whole file when it holds at most `limit` bytes.
    std::optional<std::vector<uint8_t>> contents(uint64_t limit) const;

private:
    int fd_ = -1;
    int error_ = 0;
    std::string hostPath_;
};

} // namespace songvaultd
