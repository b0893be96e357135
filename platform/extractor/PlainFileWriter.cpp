/*
 * Creates one regular file at a time beneath a directory descriptor and fills it from an archive
 * entry's blocks. Each entry goes through open, then its writes, then finish, with fd_ holding the
 * file in between; write and finish rely on an open that returned true. The size and times are
 * copied from the entry at open, so finish can apply them without it.
 */
#include "platform/extractor/PlainFileWriter.h"

#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::extractor {

PlainFileWriter::PlainFileWriter(int rootFd, mode_t umask, time_t startTime)
    : rootFd_(rootFd), umask_(umask), startTime_(startTime) {}

PlainFileWriter::~PlainFileWriter() { closeFile(); }

void PlainFileWriter::closeFile() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

static std::string withReason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool PlainFileWriter::open(archive_entry* entry) {
    closeFile();
    const char* name = archive_entry_pathname(entry);
    if (!name || archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry))
        return false;
    // As the disk writer creates them: permission bits only, less the umask, never an
    // existing name.
    open_how how{};
    how.flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // An entry with mode 04775 under a umask of 022 is created as 0755.
    how.mode = archive_entry_perm(entry) & 0777 & ~umask_;
    // The kernel checks every component of the name in the same call that creates the file, so no
    // link can slip in between check and creation.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    fd_ = int(syscall(SYS_openat2, rootFd_, name, &how, sizeof how));
    if (fd_ < 0)
        return false;
    size_ = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    written_ = 0;
    // Times as the disk writer sets them: none when the entry has neither, its start for the
    // one missing.
    bool atime = archive_entry_atime_is_set(entry), mtime = archive_entry_mtime_is_set(entry);
    setTimes_ = atime || mtime;
    times_[0] = atime ? timespec{archive_entry_atime(entry), archive_entry_atime_nsec(entry)}
                      : timespec{startTime_, 0};
    times_[1] = mtime ? timespec{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}
                      : timespec{startTime_, 0};
    return true;
}

bool PlainFileWriter::write(const void* block, size_t size, int64_t offset, std::string& error) {
    const char* p = static_cast<const char*>(block);
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            error = withReason("An entry's data could not be written");
            return false;
        }
        p += n;
        size -= size_t(n);
        offset += n;
    }
    // Blocks may leave holes, so the furthest end counts, not the sum: 10 bytes at offset 90 give
    // 100.
    if (uint64_t(offset) > written_)
        written_ = uint64_t(offset);
    return true;
}

bool PlainFileWriter::finish(std::string& error) {
    bool ok = true;
    if (size_ > 0 && written_ < uint64_t(size_) && ::ftruncate(fd_, size_) != 0) {
        error = withReason("An entry could not be extended to its size");
        ok = false;
    }
    // Set after the data and the extension, since both would change the modification time again.
    if (ok && setTimes_ && ::futimens(fd_, times_) != 0) {
        error = withReason("An entry's times could not be set");
        ok = false;
    }
    // Forgotten before the close, so closeFile cannot later close a descriptor number that has
    // been reused.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && ok) {
        error = withReason("An entry could not be completed");
        ok = false;
    }
    return ok;
}

} // namespace platform::extractor
