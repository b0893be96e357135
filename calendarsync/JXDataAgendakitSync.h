#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Keeps ICS text deflated in memory: zlib format at zlib's default level, with a window no
// wider than the text needs. Each returns new data, or nullopt on failure, and leaves its
// argument unchanged.
std::optional<std::vector<uint8_t>> JAVSqueeze(const std::vector<uint8_t>& data);
std::optional<std::vector<uint8_t>> JAVFluff(const std::vector<uint8_t>& data);
