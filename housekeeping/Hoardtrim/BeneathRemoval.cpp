/*
 * Walks a directory tree depth first through open descriptors and removes what the confirm
 * callback approves. removeChildren() reads one directory, removeEntry() asks and tells files from
 * directories, and removeDirectory() opens a subdirectory and recurses before removing it.
 * Failures during the walk pass through fail(), which decides whether it goes on; stopped_ then
 * unwinds all levels.
 */
#include "housekeeping/Hoardtrim/BeneathRemoval.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace hoardtrim {

namespace fs = platform::fs;

namespace {

// Deeper than any path the purge can name (1023 bytes); also bounds the descriptors held.
constexpr int kMaxDepth = 512;

} // namespace

int BeneathRemoval::removeContents(int dirfd, const std::string& path, fs::RemoveFileState* state) {
    struct stat st {};
    if (fstat(dirfd, &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    BeneathRemoval removal(state, st.st_dev);
    // A descriptor of its own, since closedir() will close it; the caller's dirfd stays open.
    int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    removal.removeChildren(fd, path, 0);
    if (removal.error_ == 0)
        return 0;
    errno = removal.error_;
    return -1;
}

void BeneathRemoval::fail(const std::string& path, int errnum) {
    // A callback that answers anything but stop takes the failure: the walk goes on and error_ is
    // left alone. Without a callback the first failure ends the walk.
    if (state_ && state_->errorCallback()) {
        state_->setErrorNumber(errnum);
        int next = state_->errorCallback()(*state_, path.c_str());
        state_->setErrorNumber(0);
        if (next != fs::kRemoveFileStop)
            return;
    }
    stopped_ = true;
    if (error_ == 0)
        error_ = errnum;
}

bool BeneathRemoval::confirmed(const std::string& path) {
    if (!state_)
        return true;
    int answer = state_->confirm(path.c_str());
    if (answer == fs::kRemoveFileStop)
        stopped_ = true;
    return answer == fs::kRemoveFileProceed;
}

// Takes fd.
void BeneathRemoval::removeChildren(int fd, const std::string& path, int depth) {
    DIR* dir = fdopendir(fd);
    if (!dir) {
        fail(path, errno);
        close(fd);
        return;
    }
    while (!stopped_) {
        // readdir() returns null both at the end and on error; only errno tells them apart.
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (!entry) {
            if (errno != 0)
                fail(path, errno);
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        removeEntry(::dirfd(dir), entry->d_name, entry->d_type, path + "/" + entry->d_name, depth);
    }
    closedir(dir);
}

void BeneathRemoval::removeEntry(int parent, const char* name, unsigned char typeHint,
                                 const std::string& path, int depth) {
    // Asked before a directory is entered, so a refusal keeps all that lies beneath it.
    if (stopped_ || !confirmed(path))
        return;
    bool isDirectory = typeHint == DT_DIR;
    if (typeHint == DT_UNKNOWN) {
        struct stat st {};
        if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(path, errno);
            return;
        }
        isDirectory = S_ISDIR(st.st_mode);
    }
    if (isDirectory) {
        removeDirectory(parent, name, path, depth + 1);
        return;
    }
    if (unlinkat(parent, name, 0) != 0)
        fail(path, errno);
}

void BeneathRemoval::removeDirectory(int parent, const char* name, const std::string& path,
                                     int depth) {
    // Subdirectories of the top directory have depth 1, so 512 nested levels pass and the 513th is
    // refused. One descriptor stays open per level.
    if (depth > kMaxDepth) {
        fail(path, ENAMETOOLONG);
        return;
    }
    // If the name became a link after its type was read, O_NOFOLLOW makes the open fail.
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(path, errno);
        return;
    }
    struct stat st {};
    int problem = fstat(fd, &st) != 0 ? errno : st.st_dev != device_ ? EXDEV : 0;
    if (problem != 0) {
        fail(path, problem);
        close(fd);
        return;
    }
    removeChildren(fd, path, depth);
    // removeChildren() has closed fd, so the directory is removed by name; this fails while a kept
    // child is still inside.
    if (!stopped_ && unlinkat(parent, name, AT_REMOVEDIR) != 0)
        fail(path, errno);
}

} // namespace hoardtrim
