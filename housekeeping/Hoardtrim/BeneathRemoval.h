#pragma once

#include "platform/fs/RemoveFile.h"

#include <string>
#include <sys/types.h>

namespace hoardtrim {

// Empties a directory that is already open, as the file removal call with the recursive and
// keep-parent flags does (the same state, confirm and error callbacks), but from the
// descriptor down: each item is reached relative to its open parent, a link is removed as
// the link, and a directory of another file system is never entered. So an app that made a
// part of its cache a link, or mounted something there, cannot make a root purge remove
// anything outside its container.
class BeneathRemoval {
public:
    // path names the directory in callbacks and logs; it is never opened. 0, or -1 and errno
    // (the first failure when no error callback took it).
    static int removeContents(int dirfd, const std::string& path,
                              platform::fs::RemoveFileState* state);

private:
    BeneathRemoval(platform::fs::RemoveFileState* state, dev_t device)
        : state_(state), device_(device) {}

    void removeChildren(int fd, const std::string& path, int depth);
    void removeEntry(int parent, const char* name, unsigned char typeHint, const std::string& path,
                     int depth);
    void removeDirectory(int parent, const char* name, const std::string& path, int depth);
    void fail(const std::string& path, int errnum);
    bool confirmed(const std::string& path);

    platform::fs::RemoveFileState* state_;
    dev_t device_;
    bool stopped_ = false;
    int error_ = 0;
};

} // namespace hoardtrim
