#pragma once

#include <cstddef>

// The per-user directories of a process: a daemon names its own suffix once, and its
// temporary directory is then its own below the user's.
namespace platform::sandbox {

// The confstr name of the per-user temporary directory.
inline constexpr int _CS_VELBIN_USER_TEMP_DIR = 65537;

// The suffix this process's per-user directories get: one path component (no "/", not "."
// or ".."). False, with errno EINVAL, for another.
bool _set_user_dir_suffix(const char* suffix);

// confstr(3), with _CS_VELBIN_USER_TEMP_DIR answering $TMPDIR (the device's /tmp when unset)
// joined with the suffix, ending in "/". The length the whole value needs with its NUL, copied
// into buf as far as len allows; 0 with errno on failure.
size_t confstr(int name, char* buf, size_t len);

} // namespace platform::sandbox
