/*
 * Decides whether a path chosen by a client really lies inside a base directory, then holds the
 * approved item by its open parent so that later acts reach the same place. realPathForURL runs
 * cheap textual checks first, then the link at the child, then resolves both paths and compares
 * them component by component. Its null result means refused, with the reason in the log.
 * QRVConfinedItem::open takes the resolved pair and walks down from the base with one openat per
 * level. The object then owns a single descriptor, which the move methods and urlThroughParent act
 * through.
 */
#include "containers/storage/QRVPathConfinement.h"

#include "containers/front/QRVLog.h"
#include "platform/foundation/DevicePath.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace crated {

using platform::Error;

namespace {

// The platform's real-path and link buffers.
constexpr size_t kQRVPathBufferSize = 1024;
constexpr std::string_view kPrivatePrefix = "/private/";
// One less than the length of kPrivatePrefix, so that cutting this many characters keeps the slash
// that follows: "/private/var/x" becomes "/var/x".
constexpr size_t kPrivateLength = 8; // "/private"

// Components as the platform splits a path: a leading "/" and a trailing "/" are components
// of their own; empty ones between slashes are dropped.
std::vector<std::string> pathComponents(const std::string& path) {
    // "/a//b/" gives "/", "a", "b", "/". "." and ".." are kept as ordinary components, because the
    // callers decide what they mean.
    std::vector<std::string> components;
    if (path.empty())
        return components;
    if (path.front() == '/')
        components.emplace_back("/");
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    // The size test keeps "/" itself from yielding two "/" components.
    if (path.size() > 1 && path.back() == '/')
        components.emplace_back("/");
    return components;
}

// Joins the first count components. Only a "/" at the very start is written, so "/", "a", "b", "/"
// gives "/a/b" and a trailing slash is lost.
std::string joinedComponents(const std::vector<std::string>& components, size_t count) {
    std::string joined;
    for (size_t i = 0; i < count; ++i) {
        const std::string& component = components[i];
        if (component == "/") {
            if (joined.empty())
                joined = "/";
            continue;
        }
        if (!joined.empty() && joined.back() != '/')
            joined += '/';
        joined += component;
    }
    return joined;
}

std::string deletingLastPathComponent(const std::string& path) {
    std::vector<std::string> components = pathComponents(path);
    if (components.empty())
        return "";
    components.pop_back();
    return joinedComponents(components, components.size());
}

std::string appendingPathComponent(const std::string& path, const std::string& component) {
    if (path.empty())
        return component;
    if (path.back() == '/')
        return path + component;
    return path + "/" + component;
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The device root as given and as resolved; device paths are host paths beneath it.
std::vector<std::string> deviceRootForms() {
    // An empty list means that the device root is "/" or unset, and host paths and device paths
    // are then the same. Otherwise there are one or two forms: client paths may carry the spelling
    // as given, while realpath output carries the resolved one.
    std::vector<std::string> forms;
    const std::string given = withoutTrailingSlashes(platform::deviceRoot());
    if (given.empty() || given == "/")
        return forms;
    forms.push_back(given);
    char resolved[PATH_MAX] = {};
    if (::realpath(given.c_str(), resolved) && given != resolved)
        forms.emplace_back(resolved);
    return forms;
}

// Where the path lies beneath the device root, the length of that root's prefix.
std::optional<size_t> rootPrefixLength(const std::string& path) {
    // Three outcomes: 0 when there is no separate device root, the length of the first matching
    // form, or nullopt when the path is outside. Callers must keep 0 apart from nullopt.
    std::vector<std::string> roots = deviceRootForms();
    if (roots.empty())
        return 0;
    for (const std::string& root : roots) {
        // The slash test stops a root "/r" from matching "/rx/y".
        if (path == root || (path.starts_with(root) && path[root.size()] == '/'))
            return root.size();
    }
    return std::nullopt;
}

// "/private/var/x" names the same item as "/var/x"; on the device, beneath its root.
std::string foldingPrivate(const std::string& path) {
    const std::optional<size_t> root = rootPrefixLength(path);
    if (!root)
        return path;
    // Only a prefix with something after it is folded, so "/private" alone stays as it is. With a
    // root "/r", "/r/private/var" becomes "/r" + "/var".
    if (std::string_view(path).substr(*root).starts_with(kPrivatePrefix))
        return path.substr(0, *root) + path.substr(*root + kPrivateLength);
    return path;
}

// A real path as the device sees it; none when it lies outside the device.
std::optional<std::string> devicePathOfRealPath(const std::string& realPath) {
    const std::optional<size_t> root = rootPrefixLength(realPath);
    if (!root)
        return std::nullopt;
    // The root itself leaves an empty remainder, which stands for "/" on the device.
    std::string devicePath = realPath.substr(*root);
    return devicePath.empty() ? std::string("/") : devicePath;
}

// Components after "/" and, when it follows, "private".
std::vector<std::string> comparableComponents(const std::vector<std::string>& components) {
    // The input must hold at least one component, since the first is skipped unchecked;
    // compareRealComponents refuses shorter lists before calling. "/private/var/x" and "/var/x"
    // both give "var", "x".
    size_t skip = 1;
    if (components.size() > 1 && components[1] == "private")
        skip = 2;
    return std::vector<std::string>(components.begin() + long(skip), components.end());
}

// Takes the client's paths for the log only; the decision rests on the two real paths. Comparing
// whole components rather than strings keeps "/var/ab" from passing as a child of "/var/a". Equal
// paths are accepted.
bool compareRealComponents(const std::string& childPath, const std::string& basePath,
                           const std::string& realChild, const std::string& realBase) {
    const std::optional<std::string> deviceChild = devicePathOfRealPath(realChild);
    const std::optional<std::string> deviceBase = devicePathOfRealPath(realBase);
    if (!deviceChild || !deviceBase) {
        // Beneath a device root a host path outside it must never pass for a device path.
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Rejecting %@ with base %@ because a real path lies outside the device (reals %@ "
               "; %@)",
               childPath, basePath, realChild, realBase);
        return false;
    }
    const std::vector<std::string> childAll = pathComponents(*deviceChild);
    const std::vector<std::string> baseAll = pathComponents(*deviceBase);
    // One component or none means "/" or an empty path, which is refused as a child and as a base.
    if (childAll.size() <= 1 || baseAll.size() <= 1) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Rejecting %@ with base %@ because real component counts don't make sense (reals "
               "%@ ; %@)",
               childPath, basePath, realChild, realBase);
        return false;
    }
    const std::vector<std::string> child = comparableComponents(childAll);
    const std::vector<std::string> base = comparableComponents(baseAll);
    if (base.size() > child.size()) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Rejecting %@ with base %@ because base component count is greater than child "
               "component count (reals %@ ; %@)",
               childPath, basePath, realChild, realBase);
        return false;
    }
    for (size_t i = 0; i < base.size(); ++i) {
        if (base[i] == child[i])
            continue;
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Rejecting %@ with base %@ (reals %@ ; %@) because components diverge at %@ != %@",
               childPath, basePath, realChild, realBase, child[i], base[i]);
        return false;
    }
    return true;
}

// A link at the child may only climb back to somewhere below the base.
bool linkAtChildIsAcceptable(const std::string& childPath, const std::string& basePath) {
    // Looks only at the last component of the child; links higher up are left to the real-path
    // comparison. The caller must already have checked that childPath starts with basePath,
    // because the base is cut off by length below.
    char target[kQRVPathBufferSize] = {};
    const ssize_t length = ::readlink(childPath.c_str(), target, sizeof(target) - 1);
    if (length < 0) {
        // EINVAL means that the item is not a link and ENOENT that nothing is there yet. Neither
        // has a target to judge, so both pass; any other failure refuses the path.
        if (errno == EINVAL || errno == ENOENT)
            return true;
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Readlink failed: %s", std::strerror(errno));
        return false;
    }
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const std::string linkTarget(target, size_t(length));
    if (linkTarget.starts_with("/")) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Rejecting %@ -> %s, as absolute symlinks are not allowed", childPath,
               linkTarget.c_str());
        return false;
    }
    int32_t baseDepth = 0;
    if (!QRVPathConfinement::_validateSymlink(basePath, 0, &baseDepth)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to retrieve depth of %@", basePath);
        return false;
    }
    // The target is relative to the directory holding the link, so the link's own name is dropped
    // first. With base "/var/a" and child "/var/a/b/c", a target "../x" gives "/b/../x", which
    // never climbs above the base. A target "../../x" gives "/b/../../x", which does and is
    // refused.
    const std::string relative = appendingPathComponent(
        deletingLastPathComponent(childPath.substr(basePath.size())), linkTarget);
    if (!QRVPathConfinement::_validateSymlink(relative, baseDepth, nullptr)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Rejecting %@ -> %@, as it is points outside or to the base %@", childPath, relative,
               basePath);
        return false;
    }
    return true;
}

} // namespace

// Counts depth textually, without touching the disk: a name adds one, ".." takes one away, "." and
// "/" change nothing. The test runs after each component, so "a/../../b" from 0 goes 1, 0, -1 and
// fails there, although "b" would bring it back up. endDepth is written only on success and may be
// null.
bool QRVPathConfinement::_validateSymlink(const std::optional<std::string>& path,
                                          int32_t startDepth, int32_t* endDepth) {
    if (!path)
        return false;
    int32_t depth = startDepth;
    for (const std::string& component : pathComponents(*path)) {
        if (component == "..")
            --depth;
        else if (component != "." && component != "/" && !component.empty())
            ++depth;
        if (depth < startDepth)
            return false;
    }
    if (endDepth)
        *endDepth = depth;
    return true;
}

FileURL QRVPathConfinement::_realPathForURL(const FileURL& url,
                                            bool allowNonExistentPathComponents) {
    if (url.isNull())
        return {};
    char resolved[PATH_MAX] = {};
    const char* result = ::realpath(url.path().c_str(), resolved);
    // errno is kept at once, before later calls can change it. It means something only when
    // realpath failed or the length check below sets failure itself.
    int failure = errno;
    // A result of 1024 bytes or more is treated as a failure even though it fits in PATH_MAX.
    if (result && std::strlen(resolved) >= kQRVPathBufferSize) {
        result = nullptr;
        failure = ENAMETOOLONG;
    }
    if (result)
        return FileURL::fileURLWithPath(resolved);
    // Only a missing component leads to the prefix search; a permission error or a loop of links
    // still fails. The search calls back with false, so the two methods cannot recurse without
    // end.
    if (failure == ENOENT && allowNonExistentPathComponents)
        return _realPathWhatExistsInPath(url.path());
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to realpath %s : %s at %s",
           url.path().c_str(), std::strerror(failure), resolved);
    return {};
}

FileURL QRVPathConfinement::_realPathWhatExistsInPath(const std::string& path) {
    const std::vector<std::string> components = pathComponents(path);
    const QRVFileManager& files = QRVFileManager::defaultManager();
    // Tries the longest prefix first. For "/var/a/b/c" where only "/var/a" exists, k goes 5, 4, 3;
    // "/var/a" is resolved and "b" and "c" are appended as written. Stopping at 2 means that "/"
    // alone never counts as the existing prefix, so a path with nothing else in place gives null.
    for (size_t k = components.size(); k >= 2; --k) {
        const FileURL prefix = FileURL::fileURLWithPath(joinedComponents(components, k));
        if (!files.itemExistsAtURL(prefix))
            continue;
        const FileURL real = _realPathForURL(prefix, false);
        // A prefix that exists but cannot be resolved is passed over for a shorter one.
        if (real.isNull())
            continue;
        const std::vector<std::string> rest(components.begin() + long(k), components.end());
        QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
               "Realpathed %@ ; appending non-existing components %@", real.path(),
               joinedComponents(rest, rest.size()));
        std::string whole = real.path();
        for (const std::string& component : rest)
            whole = component == "/" ? whole : appendingPathComponent(whole, component);
        return FileURL::fileURLWithPath(whole);
    }
    return {};
}

FileURL QRVPathConfinement::realPathForURL(const FileURL& child, const FileURL& base) {
    if (child.isNull() || base.isNull()) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "The base path %@ and/or suspicious path %@ were nil", base.path(), child.path());
        return {};
    }
    // Both sides are folded so that "/private/var/x" and "/var/x" compare as one spelling. Every
    // later step uses the folded strings.
    const std::string basePath = foldingPrivate(base.path());
    const std::string childPath = foldingPrivate(child.path());
    // A first textual filter, which also makes the cut by basePath.size() in
    // linkAtChildIsAcceptable valid. The decision on component boundaries comes from
    // compareRealComponents.
    if (!childPath.starts_with(basePath)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "supiscious path %@ does not contain base path %@ as a prefix", childPath, basePath);
        return {};
    }
    // This must come before resolution, because realpath folds ".." away and the result would no
    // longer show it.
    if (containsDotDotPathComponents(childPath)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "The suspicious path %@ contains '..' paths, which are invalid", childPath);
        return {};
    }
    if (!linkAtChildIsAcceptable(childPath, basePath))
        return {};
    // The base must exist in full, whereas the child may have a missing tail so that a path about
    // to be created can be approved.
    const FileURL realBase = _realPathForURL(FileURL::fileURLWithPath(basePath), false);
    if (realBase.isNull()) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to retrieve realpath for base path %@ ", basePath);
        return {};
    }
    const FileURL realChild = _realPathForURL(FileURL::fileURLWithPath(childPath), true);
    if (realChild.isNull()) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to retrieve realpath for suspicious path %@", childPath);
        return {};
    }
    if (!compareRealComponents(childPath, basePath, realChild.path(), realBase.path()))
        return {};
    return realChild;
}

// QRVConfinedItem

static Error posixError(int errnum, const std::string& what) {
    return Error::posix(errnum, what + ": " + std::strerror(errnum));
}

std::optional<QRVConfinedItem> QRVConfinedItem::open(const FileURL& realBase,
                                                     const FileURL& realItem, Error* error) {
    const std::string& base = realBase.path();
    const std::string& item = realItem.path();
    // Strictly inside: the item must be longer than the base and continue at a slash, so
    // "/data/ab" is not inside "/data/a". A base of "/" is exempt from the slash test because it
    // already ends in one.
    const bool inside = realBase && realItem && item.size() > base.size() &&
                        item.starts_with(base) && (base == "/" || item[base.size()] == '/');
    if (!inside) {
        platform::setError(error, posixError(EINVAL, item + " is not inside " + base));
        return std::nullopt;
    }
    std::vector<std::string> components = pathComponents(item.substr(base.size()));
    std::erase_if(components,
                  [](const std::string& c) { return c == "/" || c == "." || c.empty(); });
    if (components.empty()) {
        platform::setError(error, posixError(EINVAL, item));
        return std::nullopt;
    }
    // For base "/b" and item "/b/x/y/z" this opens "/b", then "x", then "y", and keeps "z" as the
    // name. O_NOFOLLOW covers only the last component of a path, which is why each level gets its
    // own openat.
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (size_t i = 0; fd >= 0 && i + 1 < components.size(); ++i) {
        // The real path holds no "..": one here came from a swap.
        const int next = components[i] == ".."
                             ? (errno = EPERM, -1)
                             : ::openat(fd, components[i].c_str(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may change errno, and the error report after the loop needs the value from openat.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
    }
    if (fd < 0) {
        platform::setError(error, posixError(errno, "Failed to open the parent of " + item));
        return std::nullopt;
    }
    // The loop stops before the last component, so its ".." check is repeated here.
    if (components.back() == "..") {
        ::close(fd);
        platform::setError(error, posixError(EPERM, item));
        return std::nullopt;
    }
    // The new object takes ownership of fd; every earlier return leaves it closed or never opened.
    return QRVConfinedItem(fd, components.back());
}

QRVConfinedItem::QRVConfinedItem(QRVConfinedItem&& other) noexcept
    : parent_(other.parent_), name_(std::move(other.name_)) {
    // -1 marks an object that owns nothing, so the descriptor is closed once, by the new owner.
    other.parent_ = -1;
}

QRVConfinedItem& QRVConfinedItem::operator=(QRVConfinedItem&& other) noexcept {
    // Without this test, assigning an object to itself would close its own descriptor and then
    // mark it empty.
    if (this == &other)
        return *this;
    if (parent_ >= 0)
        ::close(parent_);
    parent_ = other.parent_;
    name_ = std::move(other.name_);
    other.parent_ = -1;
    return *this;
}

QRVConfinedItem::~QRVConfinedItem() {
    if (parent_ >= 0)
        ::close(parent_);
}

FileURL QRVConfinedItem::urlThroughParent() const {
    // The descriptor number means something only in this process and while this object holds it,
    // so the URL must not outlive the object or be used after a move from it.
    return FileURL::fileURLWithPath("/proc/self/fd/" + std::to_string(parent_) + "/" + name_);
}

bool QRVConfinedItem::moveTo(const QRVConfinedItem& destination, Error* error) const {
    // renameat works on the names in the two held directories and renames a link itself rather
    // than following it. It cannot cross file systems; that fails with EXDEV. Afterwards this
    // object still holds the old name.
    if (::renameat(parent_, name_.c_str(), destination.parent_, destination.name_.c_str()) == 0)
        return true;
    platform::setError(error, posixError(errno, "Failed to move " + name_));
    return false;
}

bool QRVConfinedItem::moveToURL(const FileURL& destination, Error* error) const {
    // AT_FDCWD matters only for a relative destination; an absolute one ignores it. The
    // destination's parent directory must already exist, since a rename creates none.
    if (::renameat(parent_, name_.c_str(), AT_FDCWD, destination.path().c_str()) == 0)
        return true;
    platform::setError(error, posixError(errno, "Failed to move " + name_));
    return false;
}

} // namespace crated
