/*
 * Turns a destination path into its real form and refuses one that passes through a symbolic link.
 * make_and_check_dest_path joins the path and hands it to realpath_parent_no_symlink, which
 * resolves the parent through resolveParent and queries the last component with lstat; the result
 * must then equal the joined text. A caller that passes the same DestinationParentCache again
 * saves the realpath call while the parent stays the same.
 */
#include "installhelper/delta/DestinationPath.h"

#include "installhelper/utilities/ZELog.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace installhelper {

std::string realpathFailedElement(const std::string& path) {
    char resolved[PATH_MAX];
    // Tries ever longer prefixes, cut before each '/': "/a/b/c" is tested as "/a", "/a/b" and
    // "/a/b/c". Starting at 1 keeps the leading slash from giving an empty prefix.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string prefix = path.substr(0, i);
        if (!realpath(prefix.c_str(), resolved))
            return prefix;
    }
    return path;
}

// Whether the cached parent still names the directory it resolved to. A link put in its place,
// or anywhere above it, leads to another directory (or is the link itself) and so misses.
static bool cachedParent(const std::string& parent, const DestinationParentCache* cache) {
    if (!cache || cache->parent != parent)
        return false;
    struct stat st;
    return lstat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == cache->device &&
           st.st_ino == cache->inode;
}

static void rememberParent(const std::string& parent, const char* real,
                           DestinationParentCache* cache) {
    struct stat st;
    if (!cache || lstat(real, &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    *cache = {parent, real, st.st_dev, st.st_ino};
}

static bool resolveParent(const char* path, const char* slash, char* resolved,
                          DestinationParentCache* cache) {
    const char* fn = "realpath_parent_no_symlink";
    std::string parent(path, size_t(slash - path));
    char real[PATH_MAX];
    if (cachedParent(parent, cache)) {
        memcpy(real, cache->resolved.c_str(), cache->resolved.size() + 1);
    } else if (realpath(parent.c_str(), real)) {
        rememberParent(parent, real, cache);
    } else {
        // Kept before realpathFailedElement runs, since its own realpath calls overwrite errno.
        std::string reason = strerror(errno);
        ZELog(kZELogLevelError, fn, "realpath of '%s' failed at element '%s': %s", parent,
              realpathFailedElement(parent), reason);
        return false;
    }
    // slash still points at the '/' before the last component, so a parent resolved to "/b" and a
    // slash of "/x" give "/b/x".
    int n = snprintf(resolved, kDeltaPathLimit, "%s%s", real, slash);
    if (n < 0 || size_t(n) >= kDeltaPathLimit) {
        ZELog(kZELogLevelError, fn, "Path was too long");
        return false;
    }
    return true;
}

bool realpath_parent_no_symlink(char* path, char* resolved, mode_t* mode,
                                DestinationParentCache* cache) {
    const char* fn = "realpath_parent_no_symlink";
    size_t length = strlen(path);
    if (length > 0 && path[length - 1] == '/')
        path[--length] = '\0';
    const char* slash = strrchr(path, '/');
    if (!slash) {
        ZELog(kZELogLevelError, fn, "Failed to find parent of '%s'", path);
        return false;
    }
    // The parent is the root directory, which needs no resolving; "/x" is copied as it stands.
    if (slash == path)
        memcpy(resolved, path, length + 1);
    else if (!resolveParent(path, slash, resolved, cache))
        return false;
    if (!mode)
        return true;
    struct stat st;
    // 0 can stand for a failed lstat because a real st_mode has file type bits set.
    if (lstat(resolved, &st) != 0) {
        *mode = 0;
        return true;
    }
    if (S_ISLNK(st.st_mode)) {
        ZELog(kZELogLevelError, fn,
              "Found symlink at destination path \"%s\"; this is not allowed.", resolved);
        return false;
    }
    *mode = st.st_mode;
    return true;
}

bool make_and_check_dest_path(const char* root, const char* relativePath, char* path, mode_t* mode,
                              DestinationParentCache* cache) {
    const char* fn = "make_and_check_dest_path";
    int n = snprintf(path, kDeltaPathLimit, "%s/%s", root, relativePath);
    if (n < 0 || size_t(n) >= kDeltaPathLimit) {
        ZELog(kZELogLevelError, fn, "Dest path '%s/%s' was too long", root, relativePath);
        return false;
    }
    char resolved[kDeltaPathLimit];
    if (!realpath_parent_no_symlink(path, resolved, mode, cache)) {
        ZELog(kZELogLevelError, fn, "Failed to realpath parent of %s", path);
        return false;
    }
    // root must therefore be a resolved path already. An empty relativePath works too: "/dst/" has
    // lost its slash in path by now, so both sides read "/dst".
    if (strcmp(resolved, path) != 0) {
        ZELog(kZELogLevelError, fn, "realpath'd destpath '%s' is different from non-realpath '%s'",
              resolved, path);
        return false;
    }
    return true;
}

} // namespace installhelper
