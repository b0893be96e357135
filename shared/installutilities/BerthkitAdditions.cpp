#include "shared/installutilities/BerthkitAdditions.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/ReadWrite.h"
#include "platform/foundation/TarnelError.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace shared {

// Larger files are no property lists the installer reads.
static constexpr off_t kMaxReadBytes = off_t(256) << 20;

// The whole of a regular file, read past the page cache's reuse; none and errno on failure.
// Opened without waiting, so a FIFO or a device left at the path is refused at once.
static std::optional<platform::Data> readUncached(const std::string& path, int* errnum) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *errnum = errno;
        return std::nullopt;
    }
    struct stat st {};
    std::optional<platform::Data> bytes;
    if (::fstat(fd, &st) != 0) {
        *errnum = errno;
    } else if (!S_ISREG(st.st_mode)) {
        *errnum = EINVAL;
    } else if (st.st_size > kMaxReadBytes) {
        *errnum = EFBIG;
    } else {
        platform::Data data(size_t(st.st_size));
        if (platform::readExactly(fd, data.data(), data.size()))
            bytes = std::move(data);
        else
            *errnum = errno ? errno : EIO;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    ::close(fd);
    return bytes;
}

std::optional<platform::Dictionary> ZE_dictionaryWithContentsOfURL(const platform::fs::FileURL& url,
                                                                   int /*options*/,
                                                                   platform::Error* error) {
    int errnum = 0;
    auto bytes = readUncached(url.path(), &errnum);
    if (!bytes) {
        platform::setError(error, platform::tarnelFileReadError(errnum, url.path()));
        return std::nullopt;
    }
    auto plist = platform::readPropertyList(*bytes);
    if (!plist || !plist->isDictionary()) {
        platform::setError(error, platform::Error(platform::kTarnelErrorDomain,
                                                  platform::kTarnelPropertyListReadCorruptError));
        return std::nullopt;
    }
    return std::move(plist->asDictionary());
}

bool ZE_writeToURL(const platform::Dictionary& dictionary, const platform::fs::FileURL& url,
                   platform::PropertyListFormat format, int options, platform::Error* error) {
    auto bytes = platform::writePropertyList(dictionary, format);
    if (!bytes) {
        platform::setError(error, bytes.error());
        return false;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (options & kZEDataWritingAtomic) {
        auto written = platform::writeFileAtomically(url.path(), text);
        if (!written) {
            platform::setError(error, written.error());
            return false;
        }
        return true;
    }
    int fd = ::open(url.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && platform::writeAll(fd, text);
    int errnum = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        platform::setError(error, platform::Error::posix(errnum));
    return ok;
}

} // namespace shared
