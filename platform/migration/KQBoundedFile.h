#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <string>
#include <sys/stat.h>

namespace platform::migration {

// What the framework reads from the plug-in directory and the migration context, opened
// relative to a folder descriptor without following links, accepted only as a regular file
// whose size it checked, and read through that one descriptor.
class KQBoundedFile {
public:
    // Who may have written an item: root alone, or anyone.
    enum class Owner { RootOnly, Anyone };

    // The folder (a directory, not a link) at name within dirfd; -1 with errno on failure.
    // With Owner::RootOnly it must belong to root and be writable by no one else.
    static int openFolderAt(int dirfd, const std::string& name, Owner owner);
    // A regular file at name within dirfd, checked the same way; -1 on failure.
    static int openFileAt(int dirfd, const std::string& name, Owner owner, struct stat* st);

    // The file's bytes, at most maxBytes.
    static Result<Data> readAt(int dirfd, const std::string& name, Owner owner, size_t maxBytes);
    // Its property list, through the bounded readers.
    static Result<Value> readPropertyListAt(int dirfd, const std::string& name, Owner owner,
                                            size_t maxBytes);

    static bool isRootOwnedAndGuarded(const struct stat& st);
};

} // namespace platform::migration
