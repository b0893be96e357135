#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// Opens a folder by its path the way a privileged process must when the path runs through
// folders another user may change (a root daemon's log or scratch inside a user's home).
// Each component is opened from the one before without following links; a link is followed
// only where it stands in a folder of root or of this process's user that no one else may
// write, since nobody else could have planted it. Missing components are made, when asked,
// with mode 0755 and this process's owner. The folder opened must belong to this process's
// user (or root), unless the caller opens another user's folder on purpose.
class GuardedFolder {
public:
    enum class Missing { Fail, Make };
    enum class Owner { SelfOrRoot, Anyone };

    // A read-only directory descriptor, the caller's to close; -1 with errno set: ELOOP for
    // a link where none may be, EPERM for a folder of another owner.
    static int open(const std::string& path, Missing missing, Owner owner = Owner::SelfOrRoot);
};

} // namespace platform
