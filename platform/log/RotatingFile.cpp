#include "platform/log/RotatingFile.h"

#include "platform/foundation/ReadWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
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

static int openForAppend(const std::string& path) {
    // A link planted where the log goes is never written through, a FIFO never waited on.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = ::open(path.c_str(), kFlags);
        bool missing = fd < 0 && errno == ENOENT;
        if (fd >= 0 && isOwnLogFile(fd))
            return fd;
        if (fd >= 0)
            ::close(fd);
        else if (!missing && errno != ELOOP && errno != ENXIO && errno != EACCES)
            return -1;
        if (!missing && ::unlink(path.c_str()) != 0 && errno != ENOENT)
            return -1;
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        // Someone took the name again in between: look at what is there now.
    }
    return -1;
}

Result<std::unique_ptr<RotatingFile>> RotatingFile::open(const std::string& path, int fileCount,
                                                         uint64_t sizeLimit) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    if (ec)
        return Error::posix(ec.value(), "cannot create " + parent.string() + ": " + ec.message());
    int fd = openForAppend(path);
    if (fd < 0)
        return Error::posix(errno);
    return std::unique_ptr<RotatingFile>(new RotatingFile(path, fileCount, sizeLimit, fd));
}

RotatingFile::RotatingFile(std::string path, int fileCount, uint64_t sizeLimit, int fd)
    : path_(std::move(path)), fileCount_(fileCount < 0 ? 0 : fileCount), sizeLimit_(sizeLimit),
      fd_(fd) {}

RotatingFile::~RotatingFile() {
    if (fd_ >= 0)
        ::close(fd_);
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
    if (fileCount_ == 0) {
        ::unlink(path_.c_str());
    } else {
        ::unlink(rotatedPath(path_, fileCount_).c_str());
        for (int n = fileCount_ - 1; n >= 1; --n)
            ::rename(rotatedPath(path_, n).c_str(), rotatedPath(path_, n + 1).c_str());
        ::rename(path_.c_str(), rotatedPath(path_, 1).c_str());
    }
    fd_ = openForAppend(path_);
    return fd_ >= 0;
}

bool RotatingFile::append(std::string_view line) {
    if (fd_ < 0)
        fd_ = openForAppend(path_);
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
