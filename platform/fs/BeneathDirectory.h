#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::fs {

// An open directory under which a privileged process makes, moves, writes, reads and removes
// items on behalf of a less trusted owner. Every relative path is resolved beneath the
// directory without following any link, so a link the owner planted makes the step fail
// (ELOOP or EXDEV) instead of leading elsewhere. What is made here gets the directory's owner.
// Each call returns 0 or an error number.
class BeneathDirectory {
public:
    BeneathDirectory() = default;
    ~BeneathDirectory();
    BeneathDirectory(BeneathDirectory&& other) noexcept;
    BeneathDirectory& operator=(BeneathDirectory&& other) noexcept;
    BeneathDirectory(const BeneathDirectory&) = delete;
    BeneathDirectory& operator=(const BeneathDirectory&) = delete;

    // Opens path itself, refusing a link in its last component.
    int open(const std::string& path);
    // Takes a directory descriptor opened elsewhere (by GuardedFolder, say) as its own.
    int openDescriptor(int fd) { return take(fd); }
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Makes relative and every missing folder above it with mode; EEXIST is success.
    int makeFolders(const std::string& relative, mode_t mode) const;
    // Writes bytes to a temporary beside relative, sets the protection class, syncs it and
    // renames it over relative.
    int writeAtomically(const std::string& relative, std::span<const uint8_t> bytes, mode_t mode,
                        int32_t protectionClass) const;
    // Moves a file from a path outside (trusted by the caller) to relative, copying when the
    // two are on different file systems; the file gets the protection class.
    int moveInto(const std::string& source, const std::string& relative, int32_t protectionClass) const;
    // Renames one item beneath to another place beneath.
    int move(const std::string& from, const std::string& to) const;
    // Reads a regular file beneath.
    int readFile(const std::string& relative, std::vector<uint8_t>& bytes) const;
    // Whether anything, a link included, has the name, reached without following a link.
    bool itemExists(const std::string& relative) const;
    // Removes a file, or a folder with everything in it; ENOENT when nothing is there.
    int removeItem(const std::string& relative) const;
    // Opens a folder beneath as a directory of its own, with its own owner.
    int openFolder(const std::string& relative, BeneathDirectory& folder) const;
    // Opens a file beneath with flags (O_CREAT makes it when missing: it gets the protection
    // class and the directory's owner); fd is the open descriptor, the caller's to close.
    int openFile(const std::string& relative, int flags, mode_t mode, int32_t protectionClass, int& fd) const;

private:
    int take(int fd);
    int openParent(const std::string& relative, std::string& leaf) const;
    void adopt(int parentFd, const std::string& leaf) const;

    int fd_ = -1;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

} // namespace platform::fs
