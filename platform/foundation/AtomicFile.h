#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/foundation/Result.h"

namespace platform {

// Replaces path with contents so that a reader sees the old file or the new one, never a
// mix: a temporary file beside it, fsync, rename, fsync of the directory.
Status writeFileAtomically(const std::string& path, std::string_view contents, mode_t mode = 0644);

// Reads a whole file, refusing anything larger than maxBytes.
Result<std::string> readFile(const std::string& path, size_t maxBytes = 256u << 20);

} // namespace platform
