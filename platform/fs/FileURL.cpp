#include "platform/fs/FileURL.h"

namespace platform::fs {

static std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

FileURL FileURL::fileURLWithPath(std::string path, bool isDirectory) {
    FileURL url;
    url.path_ = withoutTrailingSlashes(std::move(path));
    url.isDirectory_ = isDirectory;
    url.null_ = false;
    return url;
}

FileURL FileURL::URLByAppendingPathComponent(std::string_view component, bool isDirectory) const {
    if (null_)
        return {};
    std::string joined = path_;
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    joined += component;
    return fileURLWithPath(std::move(joined), isDirectory);
}

FileURL FileURL::URLByDeletingLastPathComponent() const {
    if (null_)
        return {};
    size_t slash = path_.rfind('/');
    if (slash == std::string::npos)
        return fileURLWithPath(".", true);
    return fileURLWithPath(slash == 0 ? "/" : path_.substr(0, slash), true);
}

std::string FileURL::lastPathComponent() const {
    size_t slash = path_.rfind('/');
    if (slash == std::string::npos || path_ == "/")
        return path_;
    return path_.substr(slash + 1);
}

} // namespace platform::fs
