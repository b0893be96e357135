#pragma once

namespace platform::fs {

// rename(2), replacing a destination file in one step; 0, or -1 and errno.
int renameItem(const char* from, const char* to);

// Makes the next rename in this process fail with errnum without touching anything, so tests
// can take the cross-volume path on one file system.
void failNextRenameForTesting(int errnum);

} // namespace platform::fs
