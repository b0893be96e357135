#pragma once

namespace platform::fs {

// Flushes the file system that holds path (the device root's, not the whole host's);
// 0, or -1 and errno.
int syncFileSystemOf(const char* path);

// The fault a test arms (simkernel's armFault) to make directory flushes fail.
inline constexpr const char* kSyncDirectoryFault = "fs.fsync_directory";

// Flushes a directory held open (its entries and its own inode); 0, or -1 and errno.
int syncDirectory(int fd);

} // namespace platform::fs
