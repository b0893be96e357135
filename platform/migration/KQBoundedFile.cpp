/*
 * Opens, checks and reads files relative to an already open folder descriptor, so a path is never
 * resolved twice between check and use. Folder and file opening share one pattern: open the item,
 * test the descriptor with fstat, and reject it with errno set. The readers build on that pattern
 * and turn errno into an Error.
 */
#include "platform/migration/KQBoundedFile.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform::migration {

static constexpr const char* kErrorDomain = "KQBoundedFileErrorDomain";

// The fallback to EINVAL keeps an error from carrying code 0 when nothing has set errno.
static Error fileError(const std::string& name, const std::string& what) {
    return Error::withDescription(kErrorDomain, errno ? errno : EINVAL, name + ": " + what);
}

// 022 is the write bit of group and others: mode 0755 passes, 0775 leaves 020 and fails.
bool KQBoundedFile::isRootOwnedAndGuarded(const struct stat& st) {
    return st.st_uid == 0 && (st.st_mode & 022) == 0;
}

int KQBoundedFile::openFolderAt(int dirfd, const std::string& name, Owner owner) {
    // O_NONBLOCK keeps the open from hanging on a special file such as a FIFO.
    int fd =
        ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) ||
        (owner == Owner::RootOnly && !isRootOwnedAndGuarded(st))) {
        ::close(fd);
        // Set after close, which may itself change errno.
        errno = EPERM;
        return -1;
    }
    return fd;
}

int KQBoundedFile::openFileAt(int dirfd, const std::string& name, Owner owner, struct stat* st) {
    int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) ||
        (owner == Owner::RootOnly && !isRootOwnedAndGuarded(*st))) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

Result<Data> KQBoundedFile::readAt(int dirfd, const std::string& name, Owner owner,
                                   size_t maxBytes) {
    struct stat st;
    // Cleared so that an errno left by earlier work is not reported as this file's.
    errno = 0;
    FileDescriptor fd(openFileAt(dirfd, name, owner, &st));
    if (!fd.valid())
        return fileError(name, "not a guarded regular file");
    // A file of exactly maxBytes is still accepted.
    if (size_t(st.st_size) > maxBytes) {
        errno = EFBIG;
        return fileError(name, "too large");
    }
    Data bytes(size_t(st.st_size));
    size_t done = 0;
    // A read may return fewer bytes than asked, so it goes on from done; a file that grew is read
    // only up to the size checked above.
    while (done < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    bytes.resize(done); // a file that shrank meanwhile reads as what is left
    return bytes;
}

Result<Value> KQBoundedFile::readPropertyListAt(int dirfd, const std::string& name, Owner owner,
                                                size_t maxBytes) {
    auto bytes = readAt(dirfd, name, owner, maxBytes);
    if (!bytes)
        return bytes.error();
    return readPropertyList(*bytes);
}

} // namespace platform::migration
