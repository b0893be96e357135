/*
 * Opens a named file once and serves its size and bytes from that descriptor, so both concern the
 * same file even if the path is replaced meanwhile.
 */
#include "songlibrary/Daemon/operations/SVDDownloadedAssetFile.h"

#include "songlibrary/Daemon/service/SVDMediaLibraryPath.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace songvaultd {

// fd_ must stay declared before error_: its default of -1 is set first, then openRegularFile fills
// it in.
SVDDownloadedAssetFile::SVDDownloadedAssetFile(const SVDMediaLibraryPath& root,
                                               const std::string& devicePath)
    : error_(root.openRegularFile(devicePath, fd_)), hostPath_(root.hostPath(devicePath)) {}

SVDDownloadedAssetFile::~SVDDownloadedAssetFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<uint64_t> SVDDownloadedAssetFile::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return std::nullopt;
    return uint64_t(st.st_size);
}

std::optional<std::vector<uint8_t>> SVDDownloadedAssetFile::contents(uint64_t limit) const {
    const auto bytes = size();
    if (!bytes || *bytes > limit)
        return std::nullopt;
    std::vector<uint8_t> data(*bytes);
    size_t done = 0;
    while (done < data.size()) {
        // pread leaves the descriptor's position alone; a file that shrank since size() yields 0
        // here and gives none.
        const ssize_t n = ::pread(fd_, data.data() + done, data.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += size_t(n);
    }
    return data;
}

} // namespace songvaultd
