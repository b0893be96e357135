#include "platform/fs/MakePath.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace platform::fs {

static int existingDirectoryOrError(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? EEXIST : ENOTDIR;
}

static std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

static int makeOne(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) == 0)
        return 0;
    return errno == EEXIST ? existingDirectoryOrError(path) : errno;
}

static int makePath(const std::string& path, mode_t mode) {
    int result = makeOne(path, mode);
    if (result != ENOENT)
        return result;
    std::string parent = parentOf(path);
    if (parent.empty() || parent == path)
        return ENOENT;
    int parentResult = makePath(parent, mode);
    if (parentResult != 0 && parentResult != EEXIST)
        return parentResult;
    return makeOne(path, mode);
}

int mkpath_np(const char* path, mode_t mode) {
    if (!path || !*path)
        return ENOENT;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return makePath(p, mode);
}

} // namespace platform::fs
