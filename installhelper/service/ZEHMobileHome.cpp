#include "installhelper/service/ZEHMobileHome.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installhelper {

using platform::fs::BeneathDirectory;

static std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

ZEHMobileHome::ZEHMobileHome(const FileURL& deviceRoot, const FileURL& home)
    : root_(withoutTrailingSlashes(deviceRoot.path())), home_(withoutTrailingSlashes(home.path())) {
}

bool ZEHMobileHome::contains(const FileURL& url) const {
    const std::string path = withoutTrailingSlashes(url.path());
    return path.size() > home_.size() + 1 && path.compare(0, home_.size(), home_) == 0 &&
           path[home_.size()] == '/';
}

// The path below the device root; empty for anything outside the home.
std::string ZEHMobileHome::relativeToRoot(const FileURL& url) const {
    if (!contains(url) || home_.compare(0, root_.size(), root_) != 0)
        return {};
    const std::string path = withoutTrailingSlashes(url.path());
    size_t start = root_.size();
    while (start < path.size() && path[start] == '/')
        ++start;
    return path.substr(start);
}

int ZEHMobileHome::openParentOf(const FileURL& url, BeneathDirectory& parent,
                                std::string& leaf) const {
    const std::string relative = relativeToRoot(url);
    const size_t slash = relative.rfind('/');
    if (relative.empty() || slash == std::string::npos)
        return EINVAL;
    leaf = relative.substr(slash + 1);
    BeneathDirectory root;
    if (int result = root.open(root_.empty() ? "/" : root_))
        return result;
    return root.openFolder(relative.substr(0, slash), parent);
}

int ZEHMobileHome::listFolder(const BeneathDirectory& parent, const std::string& leaf,
                              std::vector<std::string>& names) {
    BeneathDirectory folder;
    if (int result = parent.openFolder(leaf, folder))
        return result;
    int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        int errnum = errno;
        if (fd >= 0)
            ::close(fd);
        return errnum;
    }
    int result = 0;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            result = errno;
            break;
        }
        const std::string name = entry->d_name;
        struct stat st {};
        if (name == "." || name == ".." ||
            (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISLNK(st.st_mode)))
            continue;
        names.push_back(name);
    }
    ::closedir(dir);
    return result;
}

int ZEHMobileHome::removeItem(const FileURL& url) const {
    BeneathDirectory parent;
    std::string leaf;
    if (int result = openParentOf(url, parent, leaf))
        return result;
    return parent.removeItem(leaf);
}

bool ZEHMobileHome::isPlantedLink(int errnum) {
    return errnum == ELOOP || errnum == EXDEV || errnum == ENOTDIR;
}

} // namespace installhelper
