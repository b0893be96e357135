/*
 * Works on files under one held directory descriptor, letting the kernel confine each path walk
 * through openat2. Operations that change a name go through openParent, which checks the relative
 * path, opens the folder holding the last name and hands back both; the change is then an *at call
 * on that single name. Operations that open an item by its whole path check it with components and
 * pass it to openBeneath. The descriptor, owner and group are set together by take, so a directory
 * has to be opened before the other calls can work.
 */
#include "platform/fs/BeneathDirectory.h"

#include "platform/fs/ProtectionClass.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::fs {

namespace {

// The kernel applies these rules during the walk itself, so a folder swapped for a link between a
// check and the open is still refused.
constexpr uint64_t kResolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;

// Returns a descriptor, or -1 with errno. An empty path stands for the directory itself, which
// openParent relies on for names without a folder part.
int openBeneath(int dirFd, const std::string& relative, uint64_t flags, mode_t mode = 0) {
    open_how how{};
    how.flags = flags | O_CLOEXEC | O_NOFOLLOW;
    // openat2 rejects a nonzero mode with EINVAL when nothing can be created, where plain open
    // would ignore it.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = kResolve;
    return int(syscall(SYS_openat2, dirFd, relative.empty() ? "." : relative.c_str(), &how, sizeof how));
}

// Relative paths of plain names only: no leading slash, no "." or ".." and no empty part.
std::vector<std::string> components(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes the size so that a trailing slash yields a last, empty part: "a/b" gives
    // "a" and "b", but for "a/" start reaches 2, the size, and the empty part voids the whole
    // list. An empty path ends the same way, so callers take an empty list as an invalid path.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return {};
        parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Returns 0 or an error number. write may take fewer bytes than offered, so the loop offers the
// rest again, and it repeats a call that a signal interrupted.
int writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        done += size_t(n);
    }
    return 0;
}

// For "a.plist" this gives ".a.plist.tmp" and up to nine digits. The name is only unlikely to be
// taken; the O_EXCL in writeAtomically is what guarantees a new file.
std::string temporaryName(const std::string& leaf) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return "." + leaf + ".tmp" + std::to_string(random() % 1000000000);
}

// Tries a plain unlink first, which removes files and links (the link, not its target). Only when
// the error suggests a directory is it opened, emptied by recursion and removed. The first child
// that cannot be removed ends the work, and what was already removed stays removed.
int removeBelow(int parentFd, const std::string& name) {
    if (unlinkat(parentFd, name.c_str(), 0) == 0)
        return 0;
    if (errno != EISDIR && errno != EPERM)
        return errno;
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = kResolve;
    int dirFd = int(syscall(SYS_openat2, parentFd, name.c_str(), &how, sizeof how));
    if (dirFd < 0)
        return errno;
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return errno;
    }
    int result = 0;
    while (dirent* entry = readdir(dir)) {
        std::string child = entry->d_name;
        if (child != "." && child != ".." && (result = removeBelow(dirfd(dir), child)) != 0)
            break;
    }
    // This also closes dirFd, which the stream took over.
    closedir(dir);
    if (result == 0 && unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0)
        result = errno;
    return result;
}

} // namespace

BeneathDirectory::~BeneathDirectory() {
    if (fd_ >= 0)
        close(fd_);
}

// The member initializers have already set fd_ to -1, so the assignment finds nothing to close.
BeneathDirectory::BeneathDirectory(BeneathDirectory&& other) noexcept { *this = std::move(other); }

BeneathDirectory& BeneathDirectory::operator=(BeneathDirectory&& other) noexcept {
    if (this == &other)
        return *this;
    if (fd_ >= 0)
        close(fd_);
    fd_ = other.fd_;
    owner_ = other.owner_;
    group_ = other.group_;
    // Without this both objects would close the same descriptor.
    other.fd_ = -1;
    return *this;
}

int BeneathDirectory::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    return take(fd);
}

// Holds an opened directory, with its owner for what is made beneath it.
int BeneathDirectory::take(int fd) {
    struct stat st;
    // The directory held so far is released only after this succeeds. The new descriptor is
    // consumed either way: closed on failure, owned on success.
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        return error;
    }
    *this = BeneathDirectory();
    fd_ = fd;
    owner_ = st.st_uid;
    group_ = st.st_gid;
    return 0;
}

// Gives what was just made the directory's owner, so the owner can remove it again.
void BeneathDirectory::adopt(int parentFd, const std::string& leaf) const {
    // Giving a file to another user takes privilege, so other processes skip it. A failure is
    // ignored, and a link found under the name would itself change owner, not its target.
    if (geteuid() == 0)
        (void)fchownat(parentFd, leaf.c_str(), owner_, group_, AT_SYMLINK_NOFOLLOW);
}

// Splits "a/b/c.txt" into the leaf "c.txt" and the parent "a/b/", and returns a descriptor of the
// parent for the caller to close. For a bare "c.txt" the parent is empty and the held directory is
// reopened. O_PATH is enough, since the descriptor only serves as a base for other calls.
int BeneathDirectory::openParent(const std::string& relative, std::string& leaf) const {
    auto parts = components(relative);
    if (parts.empty()) {
        errno = EINVAL;
        return -1;
    }
    leaf = parts.back();
    std::string parent = relative.substr(0, relative.size() - leaf.size());
    return openBeneath(fd_, parent, O_PATH | O_DIRECTORY);
}

// Walks down one part at a time, so each folder is made directly inside a parent already opened
// without following links. Folders that exist keep their mode and owner, and those made before a
// failure stay.
int BeneathDirectory::makeFolders(const std::string& relative, mode_t mode) const {
    auto parts = components(relative);
    if (parts.empty())
        return EINVAL;
    // A duplicate, because the loop closes current at each step and fd_ has to stay open.
    int current = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (current < 0)
        return errno;
    for (const std::string& part : parts) {
        if (mkdirat(current, part.c_str(), mode) == 0) {
            (void)fchmodat(current, part.c_str(), mode, 0); // not narrowed by the umask
            adopt(current, part);
        } else if (errno != EEXIST) {
            int error = errno;
            close(current);
            return error;
        }
        // This also settles the EEXIST case: if the existing name is a file or a link, the open
        // fails here.
        int next = openBeneath(current, part, O_PATH | O_DIRECTORY);
        int error = errno;
        close(current);
        if (next < 0)
            return error;
        current = next;
    }
    close(current);
    return 0;
}

// Readers of the final name see the old content or the complete new one, because the file is
// filled under a temporary name in the same folder. Its class is set while it is still empty, and
// its owner is set before the rename.
int BeneathDirectory::writeAtomically(const std::string& relative, std::span<const uint8_t> bytes, mode_t mode,
                                      int32_t protectionClass) const {
    std::string leaf;
    int parent = openParent(relative, leaf);
    if (parent < 0)
        return errno;
    std::string temporary = temporaryName(leaf);
    int fd = openat(parent, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
    int result = fd < 0 ? errno : 0;
    if (result == 0 && setProtectionClass(fd, protectionClass) != 0)
        result = errno;
    if (result == 0)
        result = writeAll(fd, bytes);
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (result == 0 && fsync(fd) != 0)
        result = errno;
    if (fd >= 0)
        close(fd);
    if (result == 0)
        adopt(parent, temporary);
    if (result == 0 && renameat(parent, temporary.c_str(), parent, leaf.c_str()) != 0)
        result = errno;
    // The temporary is removed only if this call created it; after a failed O_EXCL open the name
    // may belong to something else.
    if (result != 0 && fd >= 0)
        unlinkat(parent, temporary.c_str(), 0);
    close(parent);
    return result;
}

// Tries a rename first and falls back to copying only on EXDEV. If setting the class fails after
// the rename, the error is returned but the file stays at its new place.
int BeneathDirectory::moveInto(const std::string& source, const std::string& relative,
                               int32_t protectionClass) const {
    std::string leaf;
    int parent = openParent(relative, leaf);
    if (parent < 0)
        return errno;
    int result = 0;
    if (renameat(AT_FDCWD, source.c_str(), parent, leaf.c_str()) == 0) {
        adopt(parent, leaf);
        int fd = openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || setProtectionClass(fd, protectionClass) != 0)
            result = errno;
        if (fd >= 0)
            close(fd);
        close(parent);
        return result;
    }
    result = errno;
    close(parent);
    if (result != EXDEV)
        return result;
    // The copy holds the whole file in memory and goes through writeAtomically, with mode 0644 in
    // place of the source's own.
    std::vector<uint8_t> bytes;
    int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    uint8_t buffer[65536];
    ssize_t n;
    while ((n = ::read(in, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    result = n < 0 ? errno : 0;
    close(in);
    if (result == 0)
        result = writeAtomically(relative, bytes, 0644, protectionClass);
    // The source goes only once the copy is complete, so a failed copy loses nothing.
    if (result == 0)
        unlink(source.c_str());
    return result;
}

// Both parents are opened separately, so the two names may lie in different folders. An existing
// file at the destination is replaced, and the moved item keeps its owner.
int BeneathDirectory::move(const std::string& from, const std::string& to) const {
    std::string fromLeaf, toLeaf;
    int fromParent = openParent(from, fromLeaf);
    if (fromParent < 0)
        return errno;
    int toParent = openParent(to, toLeaf);
    int result = toParent < 0 ? errno : 0;
    if (result == 0 && renameat(fromParent, fromLeaf.c_str(), toParent, toLeaf.c_str()) != 0)
        result = errno;
    close(fromParent);
    if (toParent >= 0)
        close(toParent);
    return result;
}

int BeneathDirectory::readFile(const std::string& relative, std::vector<uint8_t>& bytes) const {
    // openBeneath would read an empty path as the directory itself, so invalid paths are turned
    // away first.
    if (components(relative).empty())
        return EINVAL;
    int fd = openBeneath(fd_, relative, O_RDONLY);
    if (fd < 0)
        return errno;
    struct stat st;
    // The type is taken from the open descriptor, so it describes the very item that will be read.
    // A directory can be opened for reading but ends here with EINVAL.
    int result = fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
    bytes.clear();
    uint8_t buffer[65536];
    ssize_t n = 0;
    while (result == 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    if (result == 0 && n < 0)
        result = errno;
    close(fd);
    return result;
}

bool BeneathDirectory::itemExists(const std::string& relative) const {
    if (components(relative).empty())
        return false;
    // With O_PATH and the O_NOFOLLOW added by openBeneath, a link as the last part is opened
    // itself, which is why it counts as existing.
    int fd = openBeneath(fd_, relative, O_PATH);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

int BeneathDirectory::removeItem(const std::string& relative) const {
    std::string leaf;
    int parent = openParent(relative, leaf);
    if (parent < 0)
        return errno;
    // O_PATH descriptors cannot be read as directories; reopen the parent for listing.
    int listable = openBeneath(parent, "", O_RDONLY | O_DIRECTORY);
    int result = listable < 0 ? errno : removeBelow(listable, leaf);
    if (listable >= 0)
        close(listable);
    close(parent);
    return result;
}

int BeneathDirectory::openFolder(const std::string& relative, BeneathDirectory& folder) const {
    if (components(relative).empty())
        return EINVAL;
    int fd = openBeneath(fd_, relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return errno;
    return folder.take(fd);
}

int BeneathDirectory::openFile(const std::string& relative, int flags, mode_t mode, int32_t protectionClass,
                               int& fd) const {
    std::string leaf;
    int parent = openParent(relative, leaf);
    if (parent < 0)
        return errno;
    int result = 0;
    // O_EXCL shows whether this call made the file. Only a new file gets the owner and the
    // protection class.
    fd = (flags & O_CREAT) ? openBeneath(parent, leaf, flags | O_EXCL, mode) : -1;
    if (fd >= 0) {
        adopt(parent, leaf);
        if (setProtectionClass(fd, protectionClass) != 0)
            result = errno;
    } else if (!(flags & O_CREAT) || errno == EEXIST) {
        // The file was there already or may not be created, so it is opened as it is, keeping its
        // owner and class.
        fd = openBeneath(parent, leaf, flags & ~O_CREAT);
        if (fd < 0)
            result = errno;
    } else {
        result = errno;
    }
    if (result != 0 && fd >= 0) {
        close(fd);
        fd = -1;
    }
    close(parent);
    return result;
}

} // namespace platform::fs
