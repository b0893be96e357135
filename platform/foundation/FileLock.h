#pragma once

#include <string>
#include <sys/file.h>
#include <sys/types.h>

namespace platform {

// An flock on a side file, for files that processes of one root (a daemon and its test)
// rewrite by rename, which cannot carry a lock themselves. Readers take it shared (LOCK_SH),
// writers alone (LOCK_EX); it goes with the object.
class FileLock {
public:
    explicit FileLock(const std::string& path, int operation = LOCK_EX, mode_t mode = 0600);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace platform
