#pragma once

#include "platform/foundation/FileDescriptor.h"

#include <initializer_list>
#include <string>

namespace hoardtrim {

// A directory inside an app's container ("Library/Caches", "tmp"). The app owns everything
// below the container and may have made any part of the way a link or a mount point; the
// purge runs as root. So the container is opened without following a link, and each
// component from the descriptor of the one before, never through a link and never onto
// another file system: a planted link makes the open fail, and nothing outside is measured or
// removed.
class HTContainerDirectory {
public:
    // Invalid, with errno, when any step fails or is not a directory.
    static platform::FileDescriptor open(const std::string& container,
                                         std::initializer_list<const char*> components);
    // The cache directory of an inventory entry: its container joined with "Library/Caches".
    static platform::FileDescriptor openCaches(const std::string& cachePath);

    static std::string cachePathOf(const std::string& container) {
        return container + "/Library/Caches";
    }
};

} // namespace hoardtrim
