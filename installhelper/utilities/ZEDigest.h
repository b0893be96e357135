#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/fs/FileURL.h"

namespace installhelper {

// The SHA-256 of the file's bytes as 64 lower-case hexadecimal digits; none (logged) when
// the file cannot be read whole.
std::optional<std::string> ZECreateSHA256Digest(const platform::fs::FileURL& fileURL);

// Sees the size of every chunk that reaches the digest; an empty function removes it.
void ZEObserveDigestChunksForTesting(std::function<void(size_t)> observer);

} // namespace installhelper
