#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Binary property lists in memory and in files. Paths are device paths.
namespace lockvaultd {

std::optional<platform::Data> create_binary_plist_data(const platform::Value& plist);
// Parses either property-list form; none (and a log line) on failure.
std::optional<platform::Value> convertBinaryToObject(const uint8_t* bytes, size_t length);

// Writes the dictionary as a binary property list in protection class D with mode 0644.
// A crash never leaves a torn file: the bytes go to a temporary file beside it, which is
// flushed and then renamed over the path. 0 or -1.
int store_binary_dict(const platform::Dictionary& dict, const std::string& path);
// The file's dictionary, or none (and a log line).
std::optional<platform::Dictionary> load_binary_dict(const std::string& path);

} // namespace lockvaultd
