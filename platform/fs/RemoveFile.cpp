#include "platform/fs/RemoveFile.h"

#include "platform/fs/FileFlags.h"

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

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

int removefile_state_get(const RemoveFileState* state, uint32_t key, void* dst) {
    if (!state || !dst || key != kRemoveFileStateErrno) {
        errno = EINVAL;
        return -1;
    }
    return state->errorNumber(static_cast<int*>(dst));
}

namespace {

class TreeRemoval {
public:
    TreeRemoval(RemoveFileState* state, bool recursive) : state_(state), recursive_(recursive) {}

    // typeHint: the entry's type as its directory listed it (DT_UNKNOWN: ask the entry).
    void removeEntry(int dirfd, const char* name, const std::string& path,
                     unsigned char typeHint = DT_UNKNOWN);
    // What lies below path, path staying.
    void removeContents(const std::string& path) { removeChildren(AT_FDCWD, path.c_str(), path); }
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
    bool confirmed(const std::string& path);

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

bool TreeRemoval::confirmed(const std::string& path) {
    if (!state_)
        return true;
    int answer = state_->confirm(path.c_str());
    if (answer == kRemoveFileStop)
        stopped_ = true;
    return answer == kRemoveFileProceed;
}

void TreeRemoval::removeEntry(int dirfd, const char* name, const std::string& path,
                              unsigned char typeHint) {
    if (stopped_ || !confirmed(path))
        return;
    bool isDirectory = typeHint == DT_DIR;
    if (typeHint == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(path, errno);
            return;
        }
        isDirectory = S_ISDIR(st.st_mode);
    }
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
        removeEntry(::dirfd(dir), entry->d_name, path + "/" + child, entry->d_type);
    }
    closedir(dir);
}

// The flags attribute alone: the unlink that follows tells whether the entry exists.
static bool isImmutable(const std::string& path) {
    char text[16];
    ssize_t n = lgetxattr(path.c_str(), kFileFlagsAttribute, text, sizeof text);
    uint32_t flags = 0;
    return n > 0 && std::from_chars(text, text + n, flags).ec == std::errc() &&
           (flags & kUFImmutable);
}

void TreeRemoval::unlinkEntry(int dirfd, const char* name, const std::string& path,
                              bool isDirectory) {
    if (isImmutable(path)) {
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
    bool recursive = flags & kRemoveFileRecursive;
    TreeRemoval removal(state, recursive);
    if (recursive && (flags & kRemoveFileKeepParent) && S_ISDIR(st.st_mode))
        removal.removeContents(path);
    else
        removal.removeEntry(AT_FDCWD, path, path);
    return removal.result();
}

} // namespace platform::fs
