#pragma once

#include <functional>
#include <string>

namespace platform::fs {

// The fault a test arms (simkernel's armFault) to make renames fail without touching
// anything, say to take the cross-volume path on one file system.
inline constexpr const char* kRenameFault = "fs.rename";

// rename(2), replacing a destination file in one step; 0, or -1 and errno.
int renameItem(const char* from, const char* to);
// The same from a name in one directory held open to a name in another (renameat(2)): no
// path is resolved again, so nothing on the way can be swapped for a link. The fault and
// the predicate (given the destination name) apply as to renameItem.
int renameItemAt(int fromDirectory, const char* from, int toDirectory, const char* to);
// Makes every rename whose destination the predicate picks fail with errnum; an empty
// predicate ends it. Tests use it to make one item of a batch fail.
void failRenamesForTesting(std::function<bool(const std::string& to)> predicate, int errnum);

} // namespace platform::fs
