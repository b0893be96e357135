/*
 * Opens, makes and acts on directories through held descriptors, so that a path can be resolved
 * from a directory already open. Two resolvers do this work: openFromRoot walks an absolute path
 * and follows the links stepInto accepts, while descend walks a relative path and accepts no link.
 * Both try the whole path in one openat2 call before going step by step, though descend skips that
 * call when it may make directories. Failing helpers leave their reason in errno, which is saved
 * before a later call can overwrite it.
 */
#include "containers/storage/QRVDirectoryHandle.h"

#include "containers/front/QRVError.h"
#include "platform/fs/Rename.h"
#include "platform/fs/SyncFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace crated {

using platform::Error;

namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kUniqueNameAttempts = 100;
constexpr std::string_view kUniqueCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool fail(Error* error, int errnum, const char* what, const std::string& path) {
    platform::setError(error, QRVCreatePOSIXError(QRV_SITE, errnum, "%s of %s failed: %s", what,
                                                  path, std::strerror(errnum)));
    return false;
}

// The components of a relative path; none when one of them could leave the directory.
std::optional<std::vector<std::string>> componentsOf(const std::string& relative) {
    std::vector<std::string> components;
    size_t start = 0;
    // The <= makes the empty piece after a trailing slash count: "a/" gives "a", then start is 2,
    // equal to the size, and the empty component refuses the path. "" and "/a" fail the same way,
    // so a result holds at least one component.
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        const std::string component = relative.substr(start, slash - start);
        if (component.empty() || component == "." || component == "..")
            return std::nullopt;
        components.push_back(component);
        start = slash + 1;
    }
    return components;
}

std::string uniqueSuffix() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, kUniqueCharacters.size() - 1);
    std::string suffix(6, ' ');
    for (char& c : suffix)
        c = kUniqueCharacters[pick(generator)];
    return suffix;
}

// Root's link in a directory only root can change.
bool onlyRootCouldHavePut(int directory, const struct stat& link) {
    struct stat st {};
    if (::fstat(directory, &st) != 0)
        return false;
    // Others must be unable to replace the link: either group and others cannot write to the
    // directory, or its sticky bit keeps them from removing or renaming root's entries. A
    // root-owned directory of mode 1777 passes, one of mode 0777 does not.
    return link.st_uid == 0 && st.st_uid == 0 && (!(st.st_mode & 022) || (st.st_mode & S_ISVTX));
}

// Puts the components of path ahead of those still pending, in their order. Empty and "."
// components are dropped, so "//a/./b/" adds a and b; ".." is kept and later opened like any other
// name, which leads to the real parent of the directory reached.
void prependComponents(std::deque<std::string>& pending, const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start && path.compare(start, slash - start, ".") != 0)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

// Where a resolution starts: "/", or the descriptor a "/proc/self/fd/N/" path goes through.
int startOf(std::string* path) {
    constexpr std::string_view kThroughDescriptor = "/proc/self/fd/";
    if (!path->starts_with(kThroughDescriptor))
        return ::open("/", kOpenFlags);
    const size_t end = path->find('/', kThroughDescriptor.size());
    const std::string number =
        path->substr(kThroughDescriptor.size(), end - kThroughDescriptor.size());
    // Nine digits at most keep std::stoi within int, since 999999999 fits. A number that does not
    // qualify leaves the path as it is and the walk starts from "/".
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return ::open("/", kOpenFlags);
    *path = end == std::string::npos ? "" : path->substr(end);
    // Opening "." gives a new descriptor of the same directory, so closing it during the walk
    // leaves descriptor N open. For "/proc/self/fd/7/a/b" the walk starts from 7 with "/a/b" left;
    // with nothing after the number the rest is empty and the directory itself is the result.
    return ::openat(std::stoi(number), ".", kOpenFlags);
}

constexpr int kMaxLinks = 40;

// The whole relative path from fd in one call when no link of any kind is on it; -1 (say ELOOP
// or ENOENT) otherwise, and the caller goes component by component, where its own rules for
// links and missing directories decide.
int openWithoutLinks(int fd, const std::string& relative) {
    // The structure is zeroed because the kernel rejects values it does not know in it. These
    // flags do not refuse "..": descend rules it out beforehand, and openFromRoot allows it. A
    // kernel without openat2 fails here too and gets the step-by-step walk.
    open_how how{};
    how.flags = kOpenFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, fd, relative.c_str(), &how, sizeof how));
}

std::string joined(const std::deque<std::string>& components) {
    std::string path;
    for (const std::string& component : components)
        path += (path.empty() ? "" : "/") + component;
    return path;
}

// The directory name, just made in fd, keeps its place after a power cut before anything is
// made beneath it. One whose name could not be flushed goes again, so that the next attempt
// makes it and flushes it anew.
bool madeLasting(int fd, const std::string& name) {
    if (platform::fs::syncDirectory(fd) == 0)
        return true;
    const int saved = errno;
    (void)::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    errno = saved;
    return false;
}

// The directory name opens from fd; with makeMode it is made first when it is missing. Most
// components on such a path exist already, so the open is tried before the mkdir.
int openOrMake(int fd, const std::string& name, std::optional<uint32_t> makeMode) {
    const int next = ::openat(fd, name.c_str(), kOpenFlags);
    if (next >= 0 || errno != ENOENT || !makeMode)
        return next;
    if (::mkdirat(fd, name.c_str(), *makeMode) == 0) {
        if (!madeLasting(fd, name))
            return -1;
    } else if (errno != EEXIST) {
        return -1;
    }
    return ::openat(fd, name.c_str(), kOpenFlags);
}

// One step of a resolution from fd: the directory name opens, or -1 with errno. A link only
// root could have put is followed (its target goes in front of pending and the step answers
// where to go on from); any other link is ELOOP.
int stepInto(int fd, const std::string& name, std::optional<uint32_t> makeMode,
             std::deque<std::string>& pending, int* links) {
    const int next = openOrMake(fd, name, makeMode);
    // Linux may answer ENOTDIR for a link opened with both O_DIRECTORY and O_NOFOLLOW, so either
    // errno can mean a link and needs the look below. Other errors are final.
    if (next >= 0 || (errno != ELOOP && errno != ENOTDIR))
        return next;
    const int refused = errno;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
        errno = refused;
        return -1;
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(fd, name.c_str(), target, sizeof(target) - 1);
    if (!onlyRootCouldHavePut(fd, st) || ++*links > kMaxLinks || length <= 0) {
        errno = ELOOP;
        return -1;
    }
    const std::string followed(target, size_t(length));
    // The target's components take the place of the link's name: with c pending, a link to "/x/y"
    // leaves x, y, c and restarts from "/", while one to "x/y" goes on from the directory that
    // holds the link. The caller closes fd after the step, so the answer has to be another
    // descriptor.
    prependComponents(pending, followed);
    return followed.front() == '/' ? ::open("/", kOpenFlags) : ::dup(fd);
}

} // namespace

// Owns one descriptor between steps: the next directory is opened before the current one is
// closed. pending loses one name per step and grows when a link is followed, and the handle is
// returned once it is empty. On failure fd is -1 and errno holds the reason of the step that
// failed.
std::optional<QRVDirectoryHandle> QRVDirectoryHandle::openFromRoot(const std::string& path,
                                                                   std::optional<uint32_t> makeMode,
                                                                   int* errnum) {
    if (path.empty() || path.front() != '/') {
        *errnum = EINVAL;
        return std::nullopt;
    }
    std::string rest = path;
    int fd = startOf(&rest);
    std::deque<std::string> pending;
    prependComponents(pending, rest);
    if (fd >= 0 && !pending.empty()) {
        // An answer here means that the path exists without links, so nothing has to be made and
        // no link rule applies. A failure is not reported, because the walk below finds its own
        // errno or succeeds where this call could not.
        const int whole = openWithoutLinks(fd, joined(pending));
        if (whole >= 0) {
            ::close(fd);
            return QRVDirectoryHandle(whole, path);
        }
    }
    int links = 0;
    while (fd >= 0 && !pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        const int next = stepInto(fd, name, makeMode, pending, &links);
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
    }
    if (fd >= 0)
        return QRVDirectoryHandle(fd, path);
    *errnum = errno != 0 ? errno : EIO;
    return std::nullopt;
}

std::optional<QRVDirectoryHandle> QRVDirectoryHandle::openFromRoot(const platform::fs::FileURL& url,
                                                                   Error* error) {
    int errnum = 0;
    std::optional<QRVDirectoryHandle> handle =
        openFromRoot(url.isNull() ? std::string() : url.path(), std::nullopt, &errnum);
    if (!handle)
        fail(error, errnum, "open", url.isNull() ? "(null)" : url.path());
    return handle;
}

std::optional<QRVDirectoryHandle> QRVDirectoryHandle::open(const platform::fs::FileURL& url,
                                                           Error* error) {
    if (url.isNull()) {
        fail(error, EFAULT, "open", "(null)");
        return std::nullopt;
    }
    // Links in the earlier components are followed here; O_NOFOLLOW guards just the last.
    // openFromRoot is the form that checks each component.
    const int fd = ::open(url.path().c_str(), kOpenFlags);
    if (fd < 0) {
        fail(error, errno, "open", url.path());
        return std::nullopt;
    }
    return QRVDirectoryHandle(fd, url.path());
}

QRVDirectoryHandle::QRVDirectoryHandle(QRVDirectoryHandle&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

QRVDirectoryHandle& QRVDirectoryHandle::operator=(QRVDirectoryHandle&& other) noexcept {
    if (this == &other)
        return *this;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
    return *this;
}

QRVDirectoryHandle::~QRVDirectoryHandle() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<QRVDirectoryHandle> QRVDirectoryHandle::openChild(const std::string& name,
                                                                Error* error) const {
    const int fd = ::openat(fd_, name.c_str(), kOpenFlags);
    if (fd < 0) {
        // Linux answers a link refused by O_DIRECTORY before O_NOFOLLOW; say it was a link.
        int errnum = errno;
        struct stat st {};
        if (errnum == ENOTDIR && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            errnum = ELOOP;
        fail(error, errnum, "open", path_ + "/" + name);
        return std::nullopt;
    }
    return QRVDirectoryHandle(fd, path_ + "/" + name);
}

std::optional<QRVDirectoryHandle> QRVDirectoryHandle::openPath(const std::string& relative,
                                                               Error* error) const {
    return descend(relative, std::nullopt, false, error);
}

std::optional<QRVDirectoryHandle> QRVDirectoryHandle::makePath(const std::string& relative,
                                                               uint32_t mode, Error* error) const {
    return descend(relative, mode, false, error);
}

std::optional<QRVDirectoryHandle> QRVDirectoryHandle::makeLastingPath(const std::string& relative,
                                                                      uint32_t mode,
                                                                      Error* error) const {
    return descend(relative, mode, true, error);
}

std::optional<QRVDirectoryHandle> QRVDirectoryHandle::descend(const std::string& relative,
                                                              std::optional<uint32_t> makeMode,
                                                              bool flushMade, Error* error) const {
    const std::optional<std::vector<std::string>> components = componentsOf(relative);
    if (!components) {
        fail(error, EINVAL, "open", path_ + "/" + relative);
        return std::nullopt;
    }
    // The short cut is for opening only, since openat2 cannot make missing directories. Its
    // failure is dropped so that the loop can name the component that failed.
    if (!makeMode) {
        const int whole = openWithoutLinks(fd_, relative);
        if (whole >= 0)
            return QRVDirectoryHandle(whole, path_ + "/" + relative);
    }
    std::optional<QRVDirectoryHandle> current;
    const QRVDirectoryHandle* parent = this;
    for (const std::string& name : *components) {
        if (makeMode) {
            // EEXIST accepts whatever is there, and openChild then refuses it if it is a link or
            // no directory. Flushing is left to the directories this call has made itself.
            const bool made = ::mkdirat(parent->fd_, name.c_str(), *makeMode) == 0;
            if (!made && errno != EEXIST) {
                fail(error, errno, "mkdir", parent->path_ + "/" + name);
                return std::nullopt;
            }
            if (made && flushMade && !madeLasting(parent->fd_, name)) {
                fail(error, errno, "fsync", parent->path_);
                return std::nullopt;
            }
        }
        // parent may point into current. openChild runs to its end before the assignment closes
        // the old descriptor, so the child is opened from a live parent.
        current = parent->openChild(name, error);
        if (!current)
            return std::nullopt;
        parent = &*current;
    }
    return current;
}

std::optional<QRVDirectoryHandle> QRVDirectoryHandle::makeUniqueChild(const std::string& prefix,
                                                                      std::string* name,
                                                                      Error* error) const {
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        const std::string candidate = prefix + uniqueSuffix();
        // mkdirat makes the name or fails with EEXIST in one step, so two callers cannot get the
        // same directory. Other errors end the search, since another suffix would not help.
        if (::mkdirat(fd_, candidate.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            fail(error, errno, "mkdir", path_ + "/" + candidate);
            return std::nullopt;
        }
        *name = candidate;
        return openChild(candidate, error);
    }
    fail(error, EEXIST, "mkdir", path_ + "/" + prefix + "XXXXXX");
    return std::nullopt;
}

bool QRVDirectoryHandle::setOwner(uint32_t uid, uint32_t gid, Error* error) const {
    return ::fchown(fd_, uid, gid) == 0 || fail(error, errno, "chown", path_);
}

bool QRVDirectoryHandle::setMode(uint32_t mode, Error* error) const {
    return ::fchmod(fd_, mode) == 0 || fail(error, errno, "chmod", path_);
}

bool QRVDirectoryHandle::setProtectionClass(int32_t protectionClass, Error* error) const {
    if (platform::fs::setProtectionClass(fd_, protectionClass) == 0)
        return true;
    const int saved = errno;
    platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved,
                                                  "Failed to setclass(%d) on directory %s: %s",
                                                  protectionClass, path_, std::strerror(saved)));
    return false;
}

bool QRVDirectoryHandle::moveChild(const std::string& name, const QRVDirectoryHandle& to,
                                   const std::string& toName, Error* error) const {
    if (platform::fs::renameItemAt(fd_, name.c_str(), to.fd_, toName.c_str()) == 0)
        return true;
    const int saved = errno;
    platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved, "rename of %s to %s failed: %s",
                                                  path_ + "/" + name, to.path_ + "/" + toName,
                                                  std::strerror(saved)));
    return false;
}

bool QRVDirectoryHandle::childIs(const std::string& name, const QRVDirectoryHandle& other) const {
    struct stat child {};
    // other.fd_ keeps its inode in use, so the number cannot pass to a new directory during the
    // comparison; device and inode together identify the directory.
    struct stat held {};
    return ::fstatat(fd_, name.c_str(), &child, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(other.fd_, &held) == 0 && S_ISDIR(child.st_mode) &&
           child.st_dev == held.st_dev && child.st_ino == held.st_ino;
}

bool QRVDirectoryHandle::flush(Error* error) const {
    return platform::fs::syncDirectory(fd_) == 0 || fail(error, errno, "fsync", path_);
}

std::string QRVDirectoryHandle::pathThroughDescriptor(const std::string& child) const {
    // The path holds only while this handle is open, and only in this process. The "." goes
    // through the descriptor's link to the directory: descriptor 7 with no child gives
    // "/proc/self/fd/7/.", and without the "." a call that does not follow links would see the
    // link itself.
    return "/proc/self/fd/" + std::to_string(fd_) + "/" + (child.empty() ? "." : child);
}

} // namespace crated
