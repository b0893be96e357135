#include "platform/log/RotatingFile.h"

#include "platform/foundation/GuardedFolder.h"
#include "platform/foundation/ReadWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::log {

// Only a file of this process's user with no other name is its log: anything else at the
// name may be another user's (the folder can be everyone's) or a FIFO that never opens.
static bool isOwnLogFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           st.st_nlink == 1;
}

static int openForAppend(int folder, const std::string& name) {
    // A link planted where the log goes is never written through, a FIFO never waited on.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const char* path = name.c_str();
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = ::openat(folder, path, kFlags);
        bool missing = fd < 0 && errno == ENOENT;
        if (fd >= 0 && isOwnLogFile(fd))
            return fd;
        if (fd >= 0)
            ::close(fd);
        else if (!missing && errno != ELOOP && errno != ENXIO && errno != EACCES)
            return -1;
        if (!missing && ::unlinkat(folder, path, 0) != 0 && errno != ENOENT)
            return -1;
        fd = ::openat(folder, path, kFlags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        // Someone took the name again in between: look at what is there now.
    }
    return -1;
}

Result<std::unique_ptr<RotatingFile>> RotatingFile::open(const std::string& path, int fileCount,
                                                         uint64_t sizeLimit) {
    size_t slash = path.rfind('/');
    std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (parent.empty())
        parent = "/";
    if (name.empty())
        return Error::posix(EISDIR, path + " names no file");
    // The folder may sit in another user's folders: it is reached without their links and
    // kept open, so a folder renamed and replaced later never takes the log elsewhere.
    int folder = GuardedFolder::open(parent, GuardedFolder::Missing::Make);
    if (folder < 0) {
        int error = errno;
        return Error::posix(error, "cannot open " + parent + ": " + std::strerror(error));
    }
    int fd = openForAppend(folder, name);
    if (fd < 0) {
        int error = errno;
        ::close(folder);
        return Error::posix(error);
    }
    return std::unique_ptr<RotatingFile>(
        new RotatingFile(path, std::move(name), fileCount, sizeLimit, folder, fd));
}

RotatingFile::RotatingFile(std::string path, std::string name, int fileCount, uint64_t sizeLimit,
                           int folder, int fd)
    : path_(std::move(path)), name_(std::move(name)), fileCount_(fileCount < 0 ? 0 : fileCount),
      sizeLimit_(sizeLimit), folder_(folder), fd_(fd) {}

RotatingFile::~RotatingFile() {
    if (fd_ >= 0)
        ::close(fd_);
    ::close(folder_);
}

std::string RotatingFile::rotatedPath(const std::string& path, int n) {
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A leading dot names a hidden file; it is no extension.
    if (dot == std::string::npos || dot <= nameStart)
        return path + "." + std::to_string(n);
    return path.substr(0, dot + 1) + std::to_string(n);
}

// Asked of the file each time, so a file truncated or moved by someone else is measured right.
uint64_t RotatingFile::currentSize() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return 0;
    return uint64_t(st.st_size);
}

bool RotatingFile::rotate() {
    ::close(fd_);
    fd_ = -1;
    // By name inside the folder held open, never by path.
    if (fileCount_ == 0) {
        ::unlinkat(folder_, name_.c_str(), 0);
    } else {
        ::unlinkat(folder_, rotatedPath(name_, fileCount_).c_str(), 0);
        for (int n = fileCount_ - 1; n >= 1; --n)
            ::renameat(folder_, rotatedPath(name_, n).c_str(), folder_,
                       rotatedPath(name_, n + 1).c_str());
        ::renameat(folder_, name_.c_str(), folder_, rotatedPath(name_, 1).c_str());
    }
    fd_ = openForAppend(folder_, name_);
    return fd_ >= 0;
}

bool RotatingFile::append(std::string_view line) {
    if (fd_ < 0)
        fd_ = openForAppend(folder_, name_);
    if (fd_ < 0)
        return false;
    if (sizeLimit_ > 0) {
        uint64_t size = currentSize();
        if (size > 0 && size + line.size() > sizeLimit_ && !rotate())
            return false;
    }
    return platform::writeAll(fd_, line);
}

} // namespace platform::log
