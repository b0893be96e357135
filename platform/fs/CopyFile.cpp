/*
 * Copies one file system item, or a whole tree, with the flags choosing which of data, attributes,
 * ACL and status go along. copyItem reads the source's status and picks a routine by type;
 * directories come back to it through copyChildren for each entry. The status read at the start is
 * handed down and applied at the end, after content and attributes. Failures are passed up as -1
 * with errno, so cleanup on the way out has to preserve errno.
 */
#include "platform/fs/CopyFile.h"

#include "platform/foundation/ReadWrite.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace platform::fs {

namespace {

// Closes a descriptor on every way out, keeping errno.
class ScopedFd {
public:
    // A negative descriptor is accepted, so the result of open can be wrapped first and tested
    // afterwards.
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ < 0)
            return;
        int saved = errno;
        close(fd_);
        errno = saved;
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Source names are followed unless the caller asks not to; destination names never are.
int sourceOpenFlags(uint32_t flags) {
    return O_RDONLY | O_CLOEXEC | ((flags & kCopyFileNoFollow) ? O_NOFOLLOW : 0);
}

// The ACL is stored as an attribute but obeys its own flag, so asking for attributes alone leaves
// it out.
bool wantsAttribute(const std::string& name, uint32_t flags) {
    if (name == kACLAttribute)
        return flags & kCopyFileACL;
    return flags & kCopyFileXattr;
}

std::vector<std::string> attributeNames(int fd) {
    std::vector<std::string> names;
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size <= 0)
        return names;
    // The list is a run of names, each ended by a zero byte: "user.a" and "user.b" take 14 bytes,
    // and the loop visits offsets 0 and 7. The extra byte stays zero, so strlen has an end to
    // find.
    std::vector<char> buffer(size_t(size) + 1);
    size = flistxattr(fd, buffer.data(), buffer.size());
    for (ssize_t i = 0; i < size; i += ssize_t(std::strlen(buffer.data() + i)) + 1)
        names.emplace_back(buffer.data() + i);
    return names;
}

int copyAttributes(int from, int to, uint32_t flags) {
    if (!(flags & (kCopyFileXattr | kCopyFileACL)))
        return 0;
    for (const std::string& name : attributeNames(from)) {
        if (!wantsAttribute(name, flags))
            continue;
        // The first call only asks for the size of the value, the second fetches it.
        ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0)
            return -1;
        std::vector<char> value(static_cast<size_t>(size));
        size = fgetxattr(from, name.c_str(), value.data(), value.size());
        if (size < 0 || fsetxattr(to, name.c_str(), value.data(), size_t(size), 0) != 0)
            return -1;
    }
    return 0;
}

int copyStatus(int to, const struct stat& st, uint32_t flags) {
    if (!(flags & kCopyFileStat))
        return 0;
    // An ordinary user may not give files away, so EPERM is tolerated and the copy keeps its
    // creator as owner. This comes before the mode because changing the owner can clear the
    // set-user-ID and set-group-ID bits.
    if (fchown(to, st.st_uid, st.st_gid) != 0 && errno != EPERM)
        return -1;
    if (fchmod(to, st.st_mode & 07777) != 0)
        return -1;
    // The times go last, after the data, since writing would set a new modification time.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    return futimens(to, times);
}

// Copies from the current offsets of both descriptors to the end of the source. Returns 0 at the
// end and -1 on an error.
int copyBytes(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return int(n);
        if (!platform::writeAll(to, std::string_view(buffer, size_t(n))))
            return -1;
    }
}

int copyData(int from, int to, const struct stat& st, uint32_t flags) {
    if (!(flags & kCopyFileData))
        return 0;
    // A clone shares the blocks instead of copying them. If it is refused, for example across file
    // systems, the ordinary copy follows.
    if ((flags & kCopyFileClone) && ioctl(to, FICLONE, from) == 0)
        return 0;
    for (off_t left = st.st_size; left > 0;) {
        // Null offsets make the kernel advance both descriptors, so copyBytes can take over at any
        // point without repeating or skipping bytes. With a size of 100, calls that copy 60 and 40
        // bring left to 0; if the file has grown to 130, copyBytes adds the last 30.
        ssize_t n = copy_file_range(from, nullptr, to, nullptr, size_t(left), 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return copyBytes(from, to);
        if (n < 0)
            return -1;
        // The source ended before its recorded size.
        if (n == 0)
            break;
        left -= n;
    }
    // A file that grew since its status was read, or one the kernel cannot size ahead.
    return copyBytes(from, to);
}

int copyRegularFile(const char* from, const char* to, const struct stat& st, uint32_t flags) {
    ScopedFd source(open(from, sourceOpenFlags(flags)));
    if (source.get() < 0)
        return -1;
    // A new file starts out readable by its owner only, so others cannot open it while it is being
    // filled. A link under the destination name makes the open fail.
    ScopedFd destination(open(to, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (destination.get() < 0)
        return -1;
    if (copyData(source.get(), destination.get(), st, flags) != 0)
        return -1;
    // Attributes go before the status, because setting user attributes needs write permission that
    // a read-only mode would take away.
    if (copyAttributes(source.get(), destination.get(), flags) != 0)
        return -1;
    return copyStatus(destination.get(), st, flags);
}

// Reached only with kCopyFileNoFollow, since copyItem otherwise looks through links. An existing
// destination is not replaced: symlink fails with EEXIST.
int copyLink(const char* from, const char* to, const struct stat& st, uint32_t flags) {
    std::vector<char> target(size_t(st.st_size) + 2);
    // readlink adds no zero byte, so one place is held back for it. For the target "abc" the
    // buffer has 5 bytes, up to 4 are read, and the zero goes to index 3.
    ssize_t n = readlink(from, target.data(), target.size() - 1);
    if (n < 0)
        return -1;
    target[size_t(n)] = '\0';
    if (symlink(target.data(), to) != 0)
        return -1;
    if (!(flags & kCopyFileStat))
        return 0;
    if (lchown(to, st.st_uid, st.st_gid) != 0 && errno != EPERM)
        return -1;
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    return utimensat(AT_FDCWD, to, times, AT_SYMLINK_NOFOLLOW);
}

int copyItem(const std::string& from, const std::string& to, uint32_t flags);

// Copies the entries one by one and stops at the first failure, leaving what was already copied.
// The directory stream stays open during the recursion, so each level of depth holds a descriptor.
int copyChildren(const std::string& from, const std::string& to, uint32_t flags) {
    int fd = open(from.c_str(), sourceOpenFlags(flags) | O_DIRECTORY);
    if (fd < 0)
        return -1;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    int result = 0;
    for (;;) {
        // Cleared for every entry, because the copies in between may leave errno set and a normal
        // end would then look like an error.
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (!entry) {
            result = errno != 0 ? -1 : 0;
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if ((result = copyItem(from + "/" + name, to + "/" + name, flags)) != 0)
            break;
    }
    // closedir may change errno, which has to reach the caller as the failing step left it.
    int saved = errno;
    closedir(dir);
    errno = saved;
    return result;
}

// An existing directory is accepted, so a copy merges into it. lstat makes a link to a directory
// count as something else, which ends in EEXIST. A new directory gets 0700 so that its owner can
// fill it.
int makeDestinationDirectory(const std::string& to) {
    if (mkdir(to.c_str(), 0700) == 0)
        return 0;
    if (errno != EEXIST)
        return -1;
    struct stat st;
    if (lstat(to.c_str(), &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    return 0;
}

int copyDirectory(const std::string& from, const std::string& to, const struct stat& st,
                  uint32_t flags) {
    if (makeDestinationDirectory(to) != 0)
        return -1;
    if ((flags & kCopyFileRecursive) && copyChildren(from, to, flags) != 0)
        return -1;
    // The directory's own status comes last, so copying its children cannot change its times
    // and a read-only mode cannot stop them.
    ScopedFd source(open(from.c_str(), sourceOpenFlags(flags) | O_DIRECTORY));
    // Opened again for its descriptor, refusing a link that may have taken the name while the
    // children were copied.
    ScopedFd destination(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0 || destination.get() < 0)
        return -1;
    if (copyAttributes(source.get(), destination.get(), flags) != 0)
        return -1;
    return copyStatus(destination.get(), st, flags);
}

int copyItem(const std::string& from, const std::string& to, uint32_t flags) {
    struct stat st;
    int statResult = (flags & kCopyFileNoFollow) ? lstat(from.c_str(), &st)
                                                 : stat(from.c_str(), &st);
    if (statResult != 0)
        return -1;
    if (S_ISDIR(st.st_mode))
        return copyDirectory(from, to, st, flags);
    if (S_ISLNK(st.st_mode))
        return copyLink(from.c_str(), to.c_str(), st, flags);
    if (S_ISREG(st.st_mode))
        return copyRegularFile(from.c_str(), to.c_str(), st, flags);
    if (S_ISFIFO(st.st_mode))
        return mkfifo(to.c_str(), st.st_mode & 07777);
    // Sockets and device nodes end here.
    errno = ENOTSUP;
    return -1;
}

} // namespace

// Returns 0, or -1 with errno; a null path is answered with EFAULT before anything is touched.
int copyfile(const char* from, const char* to, uint32_t flags) {
    if (!from || !to) {
        errno = EFAULT;
        return -1;
    }
    return copyItem(from, to, flags);
}

} // namespace platform::fs
