#pragma once

#include <cstdint>

// Data-protection classes of files and directories, kept in an extended attribute as the
// decimal class number. Whether a class may change is the kernel's rule: every change asks
// `simkernel`.
namespace platform::fs {

inline constexpr const char* kProtectionClassAttribute = "user.velbin.protclass";

inline constexpr int32_t kProtectionClassNone = 0;
inline constexpr int32_t kProtectionClassA = 1;
inline constexpr int32_t kProtectionClassB = 2;
inline constexpr int32_t kProtectionClassC = 3;
inline constexpr int32_t kProtectionClassD = 4;

// The get-class file control: 0 and the class (0 when none was ever set), or -1 and errno.
int getProtectionClass(int fd, int32_t* protectionClass);
// The set-class file control: 0, or -1 and errno (EINVAL for a class outside 0...4; EPERM
// when the kernel refuses: while the device is locked, the current or the new class is A or
// B).
int setProtectionClass(int fd, int32_t protectionClass);

} // namespace platform::fs
