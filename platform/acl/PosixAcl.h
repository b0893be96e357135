#pragma once

namespace platform::acl {

// The file system's own access-control lists, which Linux enforces (unlike the extended lists
// of ExtendedAcl.h): an item's access list and a folder's default list, kept in the
// "system.posix_acl_*" attributes. Removing them leaves the mode bits alone.

// Removes the access list of the item open at fd and, for a folder, its default list.
// 0, or an errno value; an item without lists, or a file system without them, is no error.
int removePosixAcls(int fd, bool isDirectory);

} // namespace platform::acl
