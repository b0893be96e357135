/*
 * Decides whether a path stays inside a base directory and gives its real path if so, or a null
 * URL if not. The checks run from text to file system: prefix and ".." tests on the device form of
 * both paths, then a look at whether the last component is a link, then realpath on both and a
 * comparison name by name. A link is judged by walking its target's text and counting depth, so
 * the target needn't exist. The helpers work on plain strings and component lists, and nothing is
 * kept between calls.
 */
#include "installhelper/files/ZEFileManager.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "installhelper/files/ZEFileManagerErrors.h"
#include "platform/foundation/DevicePath.h"

namespace installhelper {

static constexpr const char* kFn = "-[ZEFileManager realPathForURL:ifChildOfURL:]";

// Paths are compared as the device names them: a host path beneath the device root loses
// the root (and /private/var is the same place as /var); any other path stays as it is.
namespace {

// The root is resolved because paths that come out of realpath have their links resolved too and
// wouldn't match an unresolved prefix. If it can't be resolved, the configured spelling is used.
std::string hostRealRoot() {
    char resolved[PATH_MAX];
    std::string root = platform::deviceRoot();
    return ::realpath(root.c_str(), resolved) ? std::string(resolved) : root;
}

// An empty result means "not beneath the prefix". With prefix "/r", "/r/x" gives "/x", "/r" gives
// "/" and "/rx" gives nothing, since the prefix must end at a component boundary. A prefix of "/"
// or an empty one strips nothing and also reports no match.
std::string withoutPrefix(const std::string& path, const std::string& prefix) {
    if (prefix.empty() || prefix == "/" || path.compare(0, prefix.size(), prefix) != 0)
        return {};
    if (path.size() == prefix.size())
        return "/";
    return path[prefix.size()] == '/' ? path.substr(prefix.size()) : std::string();
}

// Tries the resolved root first, then the platform's own mapping, and falls back to the path
// unchanged.
std::string deviceFormOf(const std::string& hostPath) {
    std::string device = withoutPrefix(hostPath, hostRealRoot());
    if (device.empty())
        device = platform::devicePathOf(hostPath);
    return device.empty() ? hostPath : device;
}

std::string withoutPrivate(const std::string& path) {
    // "/private" is 8 characters, so substr(8) keeps the following slash: "/private/var/a" becomes
    // "/var/a". "/private" alone and "/privatex" are left as they are.
    return path.rfind("/private/", 0) == 0 ? path.substr(8) : path;
}

// "/", then each name ("/a//b/" gives "/", "a", "b").
std::vector<std::string> pathComponents(const std::string& path) {
    std::vector<std::string> components;
    if (!path.empty() && path[0] == '/')
        components.push_back("/");
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        // An empty stretch comes from a doubled or trailing slash and yields no component.
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Joins the half-open range [from, to). A range that starts after the "/" component gives a
// relative path such as "c/d", and an empty range gives an empty string.
std::string joinComponents(const std::vector<std::string>& components, size_t from, size_t to) {
    std::string path;
    for (size_t i = from; i < to; ++i) {
        if (components[i] == "/") {
            path.assign(1, '/');
            continue;
        }
        if (!path.empty() && path.back() != '/')
            path.push_back('/');
        path.append(components[i]);
    }
    return path;
}

std::string describe(const std::vector<std::string>& components) {
    platform::Array array(components.begin(), components.end());
    return platform::Value(std::move(array)).description();
}

// The components after the leading "/" and a second "private".
size_t firstMeaningfulComponent(const std::vector<std::string>& components) {
    // For "/", "private", "var" this gives 2, and for "/", "var" it gives 1, so both spellings
    // line up at "var".
    size_t i = 1;
    if (components.size() > 1 && components[1] == "private")
        i = 2;
    return i;
}

} // namespace

// Counts depth by text alone and fails as soon as it drops below the start, even if later names
// would climb back. From depth 2, "a/../b" goes 3, 2, 3 and passes, while "a/../../b" goes 3, 2, 1
// and fails. It also serves to measure a path's depth through `endingDepth`, which is written on
// success only.
bool ZEFileManager::_validateSymlink(const std::string& path, int startingDepth,
                                     int* endingDepth) const {
    int depth = startingDepth;
    for (const auto& component : pathComponents(path)) {
        if (component == "..")
            --depth;
        else if (component != "." && component != "/")
            ++depth;
        if (depth < startingDepth)
            return false;
    }
    if (endingDepth)
        *endingDepth = depth;
    return true;
}

std::optional<std::string> ZEFileManager::_realPathWhatExistsInPath(const std::string& path) const {
    auto components = pathComponents(path);
    if (components.size() <= 1)
        return std::nullopt;
    char resolved[PATH_MAX];
    // Longest prefix first, so as much as possible is resolved. If just "/a/b" exists, "/a/b/c/d"
    // is tried with 5, 4 and then 3 components, and "c/d" is appended to the real path of "/a/b"
    // as text. The loop stops at 2, so "/" alone never counts as an existing part.
    for (size_t n = components.size(); n >= 2; --n) {
        std::string prefix = joinComponents(components, 0, n);
        if (!::realpath(prefix.c_str(), resolved))
            continue;
        std::string rest = joinComponents(components, n, components.size());
        ZELog(kZELogLevelDebug, "-[ZEFileManager _realPathWhatExistsInPath:]",
              "Realpathed %@ ; appending non-existing components %@", prefix, rest);
        std::string result = resolved;
        if (!rest.empty()) {
            // Avoids a double slash when the existing part resolves to "/".
            if (result.back() != '/')
                result.push_back('/');
            result.append(rest);
        }
        return result;
    }
    return std::nullopt;
}

std::optional<std::string> ZEFileManager::_realPathForURL(const std::string& path,
                                                          bool allowNonExistentPathComponents) const {
    // realpath writes up to PATH_MAX bytes whatever the buffer.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return std::string(resolved);
    // Saved at once, because the later calls may overwrite errno.
    int errnum = errno;
    // Only a missing component leads to the fallback; a link loop or a denied search, for
    // instance, is a failure even when missing parts are allowed.
    if (errnum == ENOENT && allowNonExistentPathComponents)
        return _realPathWhatExistsInPath(path);
    ZELog(kZELogLevelError, "-[ZEFileManager _realPathForURL:allowNonExistentPathComponents:]",
          "Failed to realpath %s : %s at %s", path, std::strerror(errnum), path);
    return std::nullopt;
}

FileURL ZEFileManager::realPathForURL(const FileURL& suspiciousURL, const FileURL& baseURL) const {
    if (suspiciousURL.isNull() || baseURL.isNull()) {
        ZELog(kZELogLevelError, kFn, "The base path %@ and/or suspicious path %@ were nil",
              baseURL.path(), suspiciousURL.path());
        return {};
    }
    // Both paths get the same treatment, so that a host spelling and a device spelling of one
    // place, or "/var" and "/private/var", compare equal.
    std::string suspicious = withoutPrivate(deviceFormOf(suspiciousURL.path()));
    std::string base = withoutPrivate(deviceFormOf(baseURL.path()));
    if (suspicious.compare(0, base.size(), base) != 0) {
        ZELog(kZELogLevelError, kFn, "supiscious path %@ does not contain base path %@ as a prefix",
              suspicious, base);
        return {};
    }
    for (const auto& component : pathComponents(suspicious)) {
        // Compares whole components, so a name like "a..b" is accepted.
        if (component == "..") {
            ZELog(kZELogLevelError, kFn,
                  "The suspicious path %@ contains '..' paths, which are invalid", suspicious);
            return {};
        }
    }
    char target[1024];
    // readlink doesn't terminate what it writes; the byte held back is for the NUL added below.
    ssize_t length = ::readlink(suspiciousURL.path().c_str(), target, sizeof target - 1);
    // A target that fills the buffer may have been cut short: never judge a part of it.
    if (length == ssize_t(sizeof target - 1)) {
        // Turned into an ordinary failure, whose errno is neither of the two accepted below, so
        // the path is rejected there.
        length = -1;
        errno = ENAMETOOLONG;
    }
    bool linkMode = length >= 0;
    // EINVAL means something exists that isn't a link, and ENOENT that nothing is there yet. Both
    // go on as plain paths.
    if (!linkMode && errno != EINVAL && errno != ENOENT) {
        ZELog(kZELogLevelError, kFn, "Readlink failed: %s", std::strerror(errno));
        return {};
    }
    if (linkMode) {
        target[length] = '\0';
        if (target[0] == '/') {
            ZELog(kZELogLevelError, kFn, "Rejecting %@ -> %s, as absolute symlinks are not allowed",
                  suspicious, target);
            return {};
        }
        int baseDepth = 0;
        if (!_validateSymlink(base, 0, &baseDepth)) {
            ZELog(kZELogLevelError, kFn, "Failed to retrieve depth of %@", base);
            return {};
        }
        // A relative target starts from the link's own directory, so that part of the path is put
        // before it. With base "/a/b" (depth 2) and link "/a/b/c/l", `inside` becomes "/c/".
        // Target "../x" then gives "/c/../x", depths 3, 2, 3, accepted; "../../x" gives 3, 2, 1,
        // rejected.
        std::string inside = suspicious.substr(base.size());
        size_t slash = inside.rfind('/');
        inside = slash == std::string::npos ? std::string() : inside.substr(0, slash + 1);
        std::string resolvedLink = inside + target;
        if (!_validateSymlink(resolvedLink, baseDepth, nullptr)) {
            ZELog(kZELogLevelError, kFn,
                  "Rejecting %@ -> %@, as it is points outside or to the base %@", suspicious,
                  std::string(target), base);
            return {};
        }
    }
    // The base must exist in full, whereas the suspicious path below may end in components yet to
    // be created.
    auto realBase = _realPathForURL(baseURL.path(), false);
    if (!realBase) {
        ZELog(kZELogLevelError, kFn, "Failed to retrieve realpath for base path %@ ", baseURL.path());
        return {};
    }
    auto realSuspicious = _realPathForURL(suspiciousURL.path(), true);
    if (!realSuspicious) {
        ZELog(kZELogLevelError, kFn, "Failed to retrieve realpath for suspicious path %@",
              suspiciousURL.path());
        return {};
    }
    FileURL result = FileURL::fileURLWithPath(*realSuspicious);
    if (linkMode)
        return result;
    // realpath returned host paths, so they are brought to device form again before being
    // compared.
    auto baseComponents = pathComponents(deviceFormOf(*realBase));
    auto childComponents = pathComponents(deviceFormOf(*realSuspicious));
    // A path with no name after "/" is refused, which rules out the device root itself as a base.
    if (baseComponents.size() <= 1 || childComponents.size() <= 1) {
        ZELog(kZELogLevelError, kFn,
              "Rejecting %@ with base %@ because real component counts don't make sense (reals "
              "%@ ; %@)",
              suspicious, base, describe(childComponents), describe(baseComponents));
        return {};
    }
    size_t b = firstMeaningfulComponent(baseComponents);
    size_t c = firstMeaningfulComponent(childComponents);
    // Equal counts pass, so the base counts as its own child. This test also keeps `c` in range in
    // the loop below, which advances both indexes together.
    if (baseComponents.size() - b > childComponents.size() - c) {
        ZELog(kZELogLevelError, kFn,
              "Rejecting %@ with base %@ because base component count is greater than child "
              "component count (reals %@ ; %@)",
              suspicious, base, describe(childComponents), describe(baseComponents));
        return {};
    }
    // Whole names are compared, so "/a/bc" is not taken for a child of "/a/b": it diverges at "bc"
    // against "b".
    for (; b < baseComponents.size(); ++b, ++c) {
        if (baseComponents[b] != childComponents[c]) {
            ZELog(kZELogLevelError, kFn,
                  "Rejecting %@ with base %@ (reals %@ ; %@) because components diverge at %@ "
                  "!= %@",
                  suspicious, base, describe(childComponents), describe(baseComponents),
                  childComponents[c], baseComponents[b]);
            return {};
        }
    }
    return result;
}

} // namespace installhelper
