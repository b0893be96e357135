/*
 * Reads files and lists folders that are named by device path. Each public function first reduces
 * the path, by its text alone, to one relative to the media root, then opens the root and reaches
 * the item from there through BeneathDirectory. No state is kept between calls. Where a reason is
 * taken, it is written on failure only and its pointer must not be null.
 */
#include "songlibrary/Daemon/Import/SVDImportMediaFile.h"

#include "platform/foundation/DevicePath.h"
#include "platform/fs/BeneathDirectory.h"
#include "songlibrary/Daemon/service/SVDEnvironment.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace songvaultd {

namespace {

// The path beneath the media root ("/var/…" is the root's own link), made of plain names.
std::optional<std::string> relativeBeneathMediaRoot(const std::string& devicePath) {
    std::string path = devicePath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // "/var/x" becomes "/private/var/x"; a bare "/var" does not match and stays as it is.
    if (path.rfind("/var/", 0) == 0)
        path = "/private" + path;
    const std::string root = kSVDMediaRoot;
    // The path must be longer than the root, so the root itself is refused. kSVDMediaRoot needs
    // its trailing slash: without one the remainder would begin with "/" and fail the empty-part
    // test below.
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0)
        return std::nullopt;
    std::string relative = path.substr(root.size());
    // Checks each part between slashes. "Music/a.m4a" has 11 characters: the parts are 0 to 5 and
    // 6 to 11, then start becomes 12 and the loop ends. "a//b" and "a/../b" are refused.
    for (size_t start = 0; start <= relative.size();) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        // An embedded NUL would end the name early in a C call, so the name opened would differ
        // from the one checked.
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
            return std::nullopt;
        start = end + 1;
    }
    return relative;
}

} // namespace

std::optional<platform::Data> SVDImportMediaFile::read(const std::string& devicePath,
                                                       std::string* reason) {
    const auto relative = relativeBeneathMediaRoot(devicePath);
    if (!relative) {
        *reason = "outside the media root";
        return std::nullopt;
    }
    platform::fs::BeneathDirectory root;
    int fd = -1;
    int failed = root.open(platform::DevicePath(kSVDMediaRoot));
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the file type is
    // checked after the open.
    if (failed == 0)
        failed = root.openFile(*relative, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, 0, fd);
    if (failed != 0) {
        *reason = std::strerror(failed);
        return std::nullopt;
    }
    struct stat info {};
    platform::Data bytes;
    // Asks the open descriptor, not the path, so the file checked is the file read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *reason = "not a regular file";
        return std::nullopt;
    }
    uint8_t buffer[65536];
    ssize_t n = 0;
    // The whole file is gathered in memory. An empty file gives empty bytes, which differs from no
    // result.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    // Saved before close, which may overwrite errno.
    const int readError = n < 0 ? errno : 0;
    ::close(fd);
    if (readError != 0) {
        *reason = std::strerror(readError);
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<std::string>> SVDImportMediaFile::list(const std::string& devicePath,
                                                                 std::string* reason) {
    const auto relative = relativeBeneathMediaRoot(devicePath);
    if (!relative) {
        *reason = "outside the media root";
        return std::nullopt;
    }
    platform::fs::BeneathDirectory root;
    platform::fs::BeneathDirectory folder;
    int failed = root.open(platform::DevicePath(kSVDMediaRoot));
    if (failed == 0)
        failed = root.openFolder(*relative, folder);
    // The stream takes over its descriptor and closedir closes it, so it gets a duplicate while
    // folder keeps its own.
    const int fd = failed == 0 ? ::dup(folder.fd()) : -1;
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // fdopendir takes the descriptor only when it succeeds; otherwise the duplicate is still
        // ours to close.
        if (fd >= 0)
            ::close(fd);
        *reason = std::strerror(failed != 0 ? failed : errno);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(dir)) {
        // Copied because a later readdir may overwrite the entry. Names keep the order the
        // directory gives them.
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool SVDImportMediaFile::exists(const std::string& devicePath) {
    const auto relative = relativeBeneathMediaRoot(devicePath);
    platform::fs::BeneathDirectory root;
    // A refused path and a root that cannot be opened both answer false, just like a missing item.
    return relative && root.open(platform::DevicePath(kSVDMediaRoot)) == 0 &&
           root.itemExists(*relative);
}

} // namespace songvaultd
