#pragma once

#include <cstdint>

// File flags as the platform's status call reports them. Only the user-immutable flag is
// simulated: kept in an extended attribute and honoured by removefile.
namespace platform::fs {

inline constexpr uint32_t kUFImmutable = 0x2;
inline constexpr const char* kFileFlagsAttribute = "user.velbin.flags";

// The flags of path, not following a link; 0 and the flags, or -1 and errno.
int lgetflags(const char* path, uint32_t* flags);
// Sets the flags of path, not following a link; 0, or -1 and errno (links hold no flags).
int lchflags(const char* path, uint32_t flags);

} // namespace platform::fs
