/*
 * Turns a device path named by a client into a path below the media root, or refuses it. The work
 * goes in two stages: relativeBeneathRoot judges the text of the path alone, then admit,
 * makeFoldersFor and openRegularFile go to the file system through a BeneathDirectory opened on
 * the root. hostPath stops after the first stage. The object holds nothing but the root, fixed at
 * construction.
 */
#include "songlibrary/Daemon/service/SVDMediaLibraryPath.h"

#include "platform/foundation/DevicePath.h"
#include "platform/fs/BeneathDirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace songvaultd {

namespace {

// The closing slash makes the prefix test in relativeBeneathRoot end at a folder: "/m/" does not
// match "/m2/a".
std::string withTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

bool isPlainRelative(const std::string& relative) {
    size_t start = 0;
    // `<=` gives a trailing slash one more round with an empty part: for "a/" start becomes 2, the
    // size, and the path is refused. An empty path is refused in the first round.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
            return false;
        start = end + 1;
    }
    return true;
}

// Absent, or a regular file reached without following anything.
bool noLinkAt(int folder, const std::string& name, bool* exists = nullptr) {
    struct stat st {};
    // Errors other than ENOENT count as a refusal, since they leave unknown what is there.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (exists)
        *exists = true;
    return S_ISREG(st.st_mode);
}

} // namespace

SVDMediaLibraryPath::SVDMediaLibraryPath(std::string mediaRoot)
    : mediaRoot_(withTrailingSlash(std::move(mediaRoot))) {}

std::optional<std::string>
SVDMediaLibraryPath::relativeBeneathRoot(const std::string& devicePath) const {
    // With the root "/private/var/m/", "/var/m/db/a" becomes "/private/var/m/db/a" and yields
    // "db/a"; the root itself yields none.
    std::string path = devicePath;
    if (path.rfind("/var/", 0) == 0)
        path = "/private" + path;
    if (path.size() <= mediaRoot_.size() || path.compare(0, mediaRoot_.size(), mediaRoot_) != 0)
        return std::nullopt;
    std::string relative = path.substr(mediaRoot_.size());
    if (!isPlainRelative(relative))
        return std::nullopt;
    return relative;
}

std::optional<std::string> SVDMediaLibraryPath::admit(const std::string& devicePath,
                                                      bool* fileExists) const {
    bool exists = false;
    const auto relative = relativeBeneathRoot(devicePath);
    if (!relative)
        return std::nullopt;
    platform::fs::BeneathDirectory root;
    if (root.open(platform::DevicePath(mediaRoot_)) != 0)
        return std::nullopt;
    const size_t slash = relative->rfind('/');
    const std::string leaf = slash == std::string::npos ? *relative : relative->substr(slash + 1);
    platform::fs::BeneathDirectory folder;
    int folderFd = root.fd();
    if (slash != std::string::npos) {
        const int failed = root.openFolder(relative->substr(0, slash), folder);
        // A folder that is not there yet lets the open fail later; a link never passes.
        if (failed != 0 && failed != ENOENT)
            return std::nullopt;
        // -1 skips the checks below: in a missing folder there is neither a file nor a journal,
        // and exists stays false.
        folderFd = failed == 0 ? folder.fd() : -1;
    }
    if (folderFd >= 0) {
        if (!noLinkAt(folderFd, leaf, &exists))
            return std::nullopt;
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            if (!noLinkAt(folderFd, leaf + suffix))
                return std::nullopt;
    }
    // Written on admission alone; a refused path leaves the caller's variable as it was.
    if (fileExists)
        *fileExists = exists;
    return platform::DevicePath(mediaRoot_ + *relative);
}

int SVDMediaLibraryPath::makeFoldersFor(const std::string& devicePath) const {
    const auto relative = relativeBeneathRoot(devicePath);
    if (!relative)
        return EINVAL;
    // A file directly in the root needs no folder made.
    const size_t slash = relative->rfind('/');
    if (slash == std::string::npos)
        return 0;
    platform::fs::BeneathDirectory root;
    if (const int failed = root.open(platform::DevicePath(mediaRoot_)))
        return failed;
    return root.makeFolders(relative->substr(0, slash), 0755);
}

int SVDMediaLibraryPath::openRegularFile(const std::string& devicePath, int& fd) const {
    fd = -1;
    const auto relative = relativeBeneathRoot(devicePath);
    if (!relative)
        return EPERM;
    platform::fs::BeneathDirectory root;
    if (const int failed = root.open(platform::DevicePath(mediaRoot_)))
        return failed;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; fstat then judges the
    // opened file itself, not whatever the name leads to by then.
    if (const int failed = root.openFile(*relative, O_RDONLY | O_NONBLOCK, 0, 0, fd))
        return failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return EINVAL;
    }
    return 0;
}

std::string SVDMediaLibraryPath::hostPath(const std::string& devicePath) const {
    const auto relative = relativeBeneathRoot(devicePath);
    return relative ? platform::DevicePath(mediaRoot_ + *relative) : std::string();
}

} // namespace songvaultd
