#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Writes all of bytes, going on after short writes and interruptions; false on an error or a
// descriptor that takes no more.
bool writeAll(int fd, std::span<const uint8_t> bytes);
bool writeAll(int fd, std::string_view text);
// Reads exactly size bytes, going on after short reads and interruptions; false on an error
// or when the end comes first.
bool readExactly(int fd, void* into, size_t size);
// The file's bytes up to its end, none when it cannot be opened or a read fails: a file under
// /proc/<pid> fails to read once its process has gone, which a stream would throw for.
std::optional<std::string> readWholeFile(const std::string& path);
// The same from an open descriptor, read from where it stands.
std::optional<std::string> readToEnd(int fd);

} // namespace platform
