#pragma once

#include <cstdint>

// The file system's statistics control call. Linux keeps no such figures, so the values come
// from a fixture of the device root, <root>/.sim/filesystem/statistics.plist: a dictionary
// from the selector (decimal text) to an entry
//     {"Values": [up to 51 unsigned 32-bit numbers]}  the values of the selector
//     {"Error": n}                                     the call fails with errno n
//     {"Block": true}                                  the call waits until a signal handler
//                                                      runs on its thread, then fails, EINTR
// A bad entry is skipped (and logged); its selector is then unknown.
namespace platform::fs {

inline constexpr const char* kFileSystemStatisticsFixture = "/.sim/filesystem/statistics.plist";

// Read-write, 212 bytes.
inline constexpr unsigned long kFileSystemStatisticsCommand = 0xc0d4682d;
inline constexpr int kFileSystemStatisticsValueCount = 51;

struct FileSystemStatisticsRequest {
    uint32_t requestType; // the selector
    uint16_t version;     // 1
    uint16_t flags;       // 0
    uint32_t values[kFileSystemStatisticsValueCount];
};
static_assert(sizeof(FileSystemStatisticsRequest) == 212);

// The control call on the file system of `path`. For the statistics command it fills the
// request's values (those the selector defines; the rest are left as given). 0, or -1 and
// errno: ENOENT (no such path), ENOTTY (another command), EINVAL (no buffer, a version other
// than 1, non-zero flags or an unknown selector), an entry's error, or EINTR.
int fsctl(const char* path, unsigned long command, void* data, unsigned int options);

} // namespace platform::fs
