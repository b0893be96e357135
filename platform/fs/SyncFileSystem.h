#pragma once

namespace platform::fs {

// Flushes the file system that holds path (the device root's, not the whole host's);
// 0, or -1 and errno.
int syncFileSystemOf(const char* path);

} // namespace platform::fs
