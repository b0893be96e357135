#pragma once

#include <cstdint>

namespace platform::fs {

inline constexpr uint32_t kCopyFileACL = 1u << 0;
inline constexpr uint32_t kCopyFileStat = 1u << 1;   // mode, owner and times
inline constexpr uint32_t kCopyFileXattr = 1u << 2;  // extended attributes but the ACL
inline constexpr uint32_t kCopyFileData = 1u << 3;
inline constexpr uint32_t kCopyFileAll = kCopyFileACL | kCopyFileStat | kCopyFileXattr |
                                         kCopyFileData;
inline constexpr uint32_t kCopyFileRecursive = 1u << 15;
inline constexpr uint32_t kCopyFileNoFollow = 1u << 18; // links are copied as links
inline constexpr uint32_t kCopyFileClone = 1u << 24;    // share blocks where the volume can

// The extended attribute that holds an item's extended ACL (see platform/acl).
inline constexpr const char* kACLAttribute = "user.velbin.acl";

// Copies from to `to`: a file, a link, or with kCopyFileRecursive a whole tree into a
// destination directory that may already exist. Destination names are never followed.
// 0, or -1 and errno of the first failure (the partial copy stays).
int copyfile(const char* from, const char* to, uint32_t flags);

} // namespace platform::fs
