#pragma once

#include "platform/foundation/Error.h"
#include "platform/fs/FileURL.h"
#include "platform/fs/ProtectionClass.h"

#include <cstdint>
#include <optional>
#include <string>

namespace crated {

// A directory held open. Everything below it is reached from it one component at a time and
// never through a link, so a tree whose owner can change it cannot send root anywhere else:
// a component swapped for a link after the handle was opened is refused (ELOOP), and a
// directory renamed away keeps being the one acted on. Failures are POSIX-domain errors.
class QRVDirectoryHandle {
public:
    // Opens the directory at url; a link at its last component is refused.
    static std::optional<QRVDirectoryHandle> open(const platform::fs::FileURL& url,
                                                  platform::Error* error);
    // Opens the directory at an absolute path from "/" one component at a time, making missing
    // ones with makeMode when given. A link is followed only where nobody but root can have
    // put it (root's link in root's directory that others cannot write, or that is sticky);
    // any other is refused (ELOOP). A path through one of our descriptors ("/proc/self/fd/N/")
    // starts from that descriptor. None with *errnum set on failure.
    static std::optional<QRVDirectoryHandle>
    openFromRoot(const std::string& path, std::optional<uint32_t> makeMode, int* errnum);
    static std::optional<QRVDirectoryHandle> openFromRoot(const platform::fs::FileURL& url,
                                                          platform::Error* error);

    QRVDirectoryHandle(QRVDirectoryHandle&& other) noexcept;
    QRVDirectoryHandle& operator=(QRVDirectoryHandle&& other) noexcept;
    QRVDirectoryHandle(const QRVDirectoryHandle&) = delete;
    QRVDirectoryHandle& operator=(const QRVDirectoryHandle&) = delete;
    ~QRVDirectoryHandle();

    int fd() const { return fd_; }
    // Where the handle was opened, for messages.
    const std::string& path() const { return path_; }

    // The directory at relative ("a/b"; "", "." and ".." components are refused).
    std::optional<QRVDirectoryHandle> openPath(const std::string& relative,
                                               platform::Error* error) const;
    // As openPath, making each missing component with mode; existing ones keep theirs.
    std::optional<QRVDirectoryHandle> makePath(const std::string& relative, uint32_t mode,
                                               platform::Error* error) const;
    // As makePath, flushing the directory each missing component is made in, so that what is
    // made beneath keeps its place after a power cut.
    std::optional<QRVDirectoryHandle> makeLastingPath(const std::string& relative, uint32_t mode,
                                                      platform::Error* error) const;
    // A new directory (mode 0700) named prefix + six unique characters; its name in *name.
    std::optional<QRVDirectoryHandle> makeUniqueChild(const std::string& prefix, std::string* name,
                                                      platform::Error* error) const;

    bool setOwner(uint32_t uid, uint32_t gid, platform::Error* error) const;
    bool setMode(uint32_t mode, platform::Error* error) const;
    // Asks the kernel, as every class change does.
    bool setProtectionClass(int32_t protectionClass, platform::Error* error) const;

    // Renames the child name (whatever it is, a link included) to toName in the directory to,
    // both reached through their descriptors.
    bool moveChild(const std::string& name, const QRVDirectoryHandle& to, const std::string& toName,
                   platform::Error* error) const;
    // Whether the child name, not followed if a link, is the very directory other holds.
    bool childIs(const std::string& name, const QRVDirectoryHandle& other) const;
    // Flushes the directory's entries and its own inode to the disk.
    bool flush(platform::Error* error) const;

    // A path that reaches the named child (or, with "", the directory itself) through the
    // descriptor, for calls that take paths and do not follow a link at the last component.
    std::string pathThroughDescriptor(const std::string& child) const;

private:
    QRVDirectoryHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    std::optional<QRVDirectoryHandle> openChild(const std::string& name,
                                                platform::Error* error) const;
    std::optional<QRVDirectoryHandle> descend(const std::string& relative,
                                              std::optional<uint32_t> makeMode, bool flushMade,
                                              platform::Error* error) const;

    int fd_ = -1;
    std::string path_;
};

} // namespace crated
