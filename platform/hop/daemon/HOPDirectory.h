#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <cstddef>
#include <string>

namespace hopd {

// hopd's own directories under the device root, opened (and made where missing) one
// component at a time without following a link: hopd runs as root, and a link planted on the
// way must not take what it writes elsewhere.
class HOPDirectory {
public:
    // The directory of the device path ("/private/var/hop/spool"); an error when a component
    // is a link or no directory.
    static platform::Result<platform::FileDescriptor> open(const std::string& devicePath);
    // Removes every entry of the directory that is no directory; how many went.
    static size_t removeFiles(const platform::FileDescriptor& directory);
    // A new file in it, readable and writable by its owner only, never through a link.
    static platform::Result<platform::FileDescriptor> createFile(const platform::FileDescriptor& directory,
                                                                 const std::string& name);
};

} // namespace hopd
