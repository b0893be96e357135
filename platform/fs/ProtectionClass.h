#pragma once

#include <cstdint>

// Data-protection classes of files and directories, kept in an extended attribute as the
// decimal class number. The kernel's stand-in decides when a change is refused.
namespace platform::fs {

inline constexpr const char* kProtectionClassAttribute = "user.velbin.protclass";

inline constexpr int32_t kProtectionClassNone = 0;
inline constexpr int32_t kProtectionClassA = 1;
inline constexpr int32_t kProtectionClassB = 2;
inline constexpr int32_t kProtectionClassC = 3;
inline constexpr int32_t kProtectionClassD = 4;

// The get-class file control: 0 and the class (0 when none was ever set), or -1 and errno.
int getProtectionClass(int fd, int32_t* protectionClass);
// Setting a class follows the lock state: see ProtectionClassRules.

} // namespace platform::fs
