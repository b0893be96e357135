#include "platform/foundation/GuardedFolder.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxLinks = 40;

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool ownedBySelfOrRoot(const struct stat& st) {
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

// A link in this folder was put there by root or by us.
bool trustedForLinks(int dirFd) {
    struct stat st {};
    return ::fstat(dirFd, &st) == 0 && ownedBySelfOrRoot(st) && (st.st_mode & 022) == 0;
}

int closeWith(int fd, int error) {
    ::close(fd);
    errno = error;
    return -1;
}

// The walk's state: the folder reached so far and the components still to take.
struct Walk {
    int current = -1;
    std::vector<std::string> pending; // in reverse: the next component is at the back
    int links = 0;
};

void pushReversed(Walk& walk, const std::string& path) {
    auto parts = splitPath(path);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        walk.pending.push_back(*it);
}

// Replaces the link `name` in the current folder by its target's components; false with errno.
bool followLink(Walk& walk, const std::string& name) {
    if (++walk.links > kMaxLinks || !trustedForLinks(walk.current)) {
        errno = ELOOP;
        return false;
    }
    char target[PATH_MAX];
    ssize_t n = ::readlinkat(walk.current, name.c_str(), target, sizeof target - 1);
    if (n < 0)
        return false;
    target[n] = '\0';
    if (target[0] == '/') {
        int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0)
            return false;
        ::close(walk.current);
        walk.current = root;
    }
    pushReversed(walk, target);
    return true;
}

// Takes one component: opens it without following a link, making it when missing and asked.
bool step(Walk& walk, const std::string& name, bool make) {
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(walk.current, name.c_str(), kFlags);
    if (next < 0 && errno == ENOENT && make) {
        if (::mkdirat(walk.current, name.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        next = ::openat(walk.current, name.c_str(), kFlags);
    }
    if (next >= 0) {
        ::close(walk.current);
        walk.current = next;
        return true;
    }
    if (errno != ENOTDIR && errno != ELOOP)
        return false;
    struct stat st {};
    if (::fstatat(walk.current, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return followLink(walk, name);
}

} // namespace

int GuardedFolder::open(const std::string& path, Missing missing, Owner owner) {
    Walk walk;
    walk.current = ::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (walk.current < 0)
        return -1;
    pushReversed(walk, path);
    while (!walk.pending.empty()) {
        std::string name = std::move(walk.pending.back());
        walk.pending.pop_back();
        if (name == ".")
            continue;
        // ".." is the folder's real parent here, never a link's.
        if (!step(walk, name, missing == Missing::Make && name != ".."))
            return closeWith(walk.current, errno);
    }
    int fd = ::openat(walk.current, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = errno;
    ::close(walk.current);
    if (fd < 0) {
        errno = error;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (owner == Owner::SelfOrRoot && !ownedBySelfOrRoot(st)))
        return closeWith(fd, EPERM);
    return fd;
}

} // namespace platform
