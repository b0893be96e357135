/*
 * Turns device paths named by an import request into open descriptors or bounded byte buffers. A
 * path is made relative to the media root, opened through a directory handle on that root, and
 * kept only if fstat shows a regular file. readFile goes through openFile, so it inherits those
 * checks. pathOfFileURL only parses text; its result still has to pass through one of the other
 * two.
 */
#include "songlibrary/Daemon/Import/SVDImportPayloadRoot.h"

#include "platform/foundation/DevicePath.h"
#include "platform/fs/BeneathDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace songvaultd {

SVDImportPayloadRoot::SVDImportPayloadRoot(std::string mediaRoot) {
    if (!mediaRoot.empty())
        root_.emplace(std::move(mediaRoot));
}

int SVDImportPayloadRoot::openFile(const std::string& devicePath) const {
    if (!root_)
        return -1;
    const auto relative = root_->relativeBeneathRoot(devicePath);
    if (!relative)
        return -1;
    platform::fs::BeneathDirectory root;
    if (root.open(platform::DevicePath(root_->mediaRoot())) != 0)
        return -1;
    int fd = -1;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, as the file type is known
    // only after fstat.
    if (root.openFile(*relative, O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0, 0, fd) != 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Reads block as usual once the file is known to be a regular one.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<platform::Data> SVDImportPayloadRoot::readFile(const std::string& devicePath,
                                                             uint64_t limit) const {
    const int fd = openFile(devicePath);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<platform::Data> bytes;
    if (::fstat(fd, &info) == 0 && uint64_t(info.st_size) <= limit) {
        platform::Data data(size_t(info.st_size));
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        // A file that shrinks or fails during the read leaves done short, and the caller gets no
        // value instead of a partial one.
        if (done == data.size())
            bytes = std::move(data);
    }
    ::close(fd);
    return bytes;
}

std::optional<std::string> SVDImportPayloadRoot::pathOfFileURL(const std::string& url) {
    static const std::string kLocalHost = "file://localhost/";
    static const std::string kScheme = "file://";
    if (url.rfind(kLocalHost, 0) == 0)
        return url.substr(kLocalHost.size() - 1);
    if (url.rfind(kScheme, 0) == 0 && url.size() > kScheme.size() && url[kScheme.size()] == '/')
        return url.substr(kScheme.size());
    if (url.rfind("file:/", 0) == 0 && url.rfind("file://", 0) != 0)
        return url.substr(5);
    return std::nullopt;
}

} // namespace songvaultd
