/*
 * Walks a device path below the root, holding each parent open while its child is opened relative
 * to it, so swapping a component for a link cannot divert the walk. Missing components are made on
 * the way. removeFiles and createFile then work on the descriptor open() returned, not on the
 * path, so a later rename does not redirect them.
 */
#include "platform/hop/daemon/HOPDirectory.h"

#include "platform/foundation/DevicePath.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>

namespace hopd {

using platform::Error;
using platform::FileDescriptor;

static int openBelow(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

platform::Result<FileDescriptor> HOPDirectory::open(const std::string& devicePath) {
    int fd = ::open(platform::deviceRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Error::posix(errno, "cannot open the device root");
    FileDescriptor current(fd);
    std::stringstream components(devicePath);
    for (std::string name; std::getline(components, name, '/');) {
        // Leading and doubled slashes give empty names: "/private//var" opens just "private" and
        // "var".
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            return Error::posix(EINVAL, devicePath + " climbs out");
        int next = openBelow(current.get(), name);
        if (next < 0 && errno == ENOENT) {
            // EEXIST means someone else made the entry in the meantime; the second openBelow still
            // rejects it if it is a link or a file.
            if (::mkdirat(current.get(), name.c_str(), 0755) < 0 && errno != EEXIST)
                return Error::posix(errno, "cannot make " + devicePath);
            next = openBelow(current.get(), name);
        }
        if (next < 0)
            return Error::posix(errno == ELOOP ? ENOTDIR : errno,
                                devicePath + ": " + name + " is a link or no directory");
        current = FileDescriptor(next);
    }
    return current;
}

size_t HOPDirectory::removeFiles(const FileDescriptor& directory) {
    // closedir closes the descriptor it was given, so the listing gets a duplicate and the
    // caller's stays open.
    DIR* listing = ::fdopendir(directory.duplicate());
    if (!listing)
        return 0;
    size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat st {};
        // A link is judged as itself, so one to a directory is removed and its target left alone.
        if (::fstatat(directory.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(st.st_mode) && ::unlinkat(directory.get(), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

platform::Result<FileDescriptor> HOPDirectory::createFile(const FileDescriptor& directory,
                                                          const std::string& name) {
    // O_EXCL makes an existing name an error, even a dangling link.
    int fd = ::openat(directory.get(), name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error::posix(errno, "cannot make " + name);
    return FileDescriptor(fd);
}

} // namespace hopd
