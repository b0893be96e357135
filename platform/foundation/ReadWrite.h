#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Writes all of bytes, going on after short writes and interruptions; false on an error or a
// descriptor that takes no more.
bool writeAll(int fd, std::span<const uint8_t> bytes);
bool writeAll(int fd, std::string_view text);
// Reads exactly size bytes, going on after short reads and interruptions; false on an error
// or when the end comes first.
bool readExactly(int fd, void* into, size_t size);

} // namespace platform
