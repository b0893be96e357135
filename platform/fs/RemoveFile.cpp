#include "platform/fs/RemoveFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/FileFlags.h"

namespace platform::fs {

int RemoveFileState::errorNumber(int* errnum) const {
    if (errnum_ == 0) {
        errno = EINVAL;
        return -1;
    }
    if (errnum)
        *errnum = errnum_;
    return 0;
}

namespace {

class TreeRemoval {
public:
    TreeRemoval(RemoveFileState* state, bool recursive) : state_(state), recursive_(recursive) {}

    void removeEntry(int dirfd, const char* name, const std::string& path);
    int result() const {
        if (error_ == 0)
            return 0;
        errno = error_;
        return -1;
    }

private:
    void removeChildren(int dirfd, const char* name, const std::string& path);
    void unlinkEntry(int dirfd, const char* name, const std::string& path, bool isDirectory);
    void fail(const std::string& path, int errnum);

    RemoveFileState* state_;
    bool recursive_;
    bool stopped_ = false;
    int error_ = 0;
};

void TreeRemoval::fail(const std::string& path, int errnum) {
    if (state_ && state_->errorCallback()) {
        state_->setErrorNumber(errnum);
        int next = state_->errorCallback()(*state_, path.c_str());
        state_->setErrorNumber(0);
        if (next != kRemoveFileStop)
            return;
    }
    stopped_ = true;
    if (error_ == 0)
        error_ = errnum;
}

void TreeRemoval::removeEntry(int dirfd, const char* name, const std::string& path) {
    if (stopped_)
        return;
    struct stat st;
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(path, errno);
        return;
    }
    bool isDirectory = S_ISDIR(st.st_mode);
    if (isDirectory && recursive_)
        removeChildren(dirfd, name, path);
    if (!stopped_)
        unlinkEntry(dirfd, name, path, isDirectory);
}

void TreeRemoval::removeChildren(int dirfd, const char* name, const std::string& path) {
    int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(path, errno);
        return;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        fail(path, errno);
        close(fd);
        return;
    }
    while (!stopped_) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (!entry) {
            if (errno != 0)
                fail(path, errno);
            break;
        }
        std::string child = entry->d_name;
        if (child == "." || child == "..")
            continue;
        removeEntry(::dirfd(dir), entry->d_name, path + "/" + child);
    }
    closedir(dir);
}

void TreeRemoval::unlinkEntry(int dirfd, const char* name, const std::string& path,
                              bool isDirectory) {
    uint32_t flags = 0;
    if (lgetflags(path.c_str(), &flags) == 0 && (flags & kUFImmutable)) {
        fail(path, EPERM);
        return;
    }
    if (unlinkat(dirfd, name, isDirectory ? AT_REMOVEDIR : 0) != 0)
        fail(path, errno);
}

} // namespace

int removefile(const char* path, RemoveFileState* state, uint32_t flags) {
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    struct stat st;
    if (lstat(path, &st) != 0)
        return -1;
    TreeRemoval removal(state, flags & kRemoveFileRecursive);
    removal.removeEntry(AT_FDCWD, path, path);
    return removal.result();
}

} // namespace platform::fs
