#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

// The SDK an executable was built with, from the minimum-OS-version load command of its XO
// slice. The file is never trusted: every count and size is checked against what was read.
namespace grantd {

// Load commands above this are refused rather than allocated.
inline constexpr uint32_t kPRVMaxLoadCommandsSize = 16u << 20;

// 1 with the version (0 when the slice declares none), 0 when the file cannot be read as an
// XO slice at `offset`; the failure is logged. `pid` is only for the log.
int read_sdk_version(const std::string& path, uint64_t offset, pid_t pid, uint32_t* version);

} // namespace grantd
