#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace chorewheel {

// Every figure of a collection, by its full key ("com.velbin.FileSystemInfo.FilesCount").
using ResultDictionary = std::map<std::string, int32_t>;

inline constexpr const char* kFileSystemInfoKeyPrefix = "com.velbin.FileSystemInfo.";
inline constexpr size_t kKeyBufferSize = 255;

// Stores *value as a signed 32-bit number under key; nothing when the key is empty.
void add_scalar(ResultDictionary& dictionary, const std::string& key, const uint32_t* value);

// The worker's key buffer: the numbered keys are formatted into it.
char* keyBuffer();
// Formats the prefix, `format` (one "%d") and number into the key buffer.
void formatKeyBuffer(const char* format, int number);
// add_scalar under the key buffer's text.
void add_scalar_for_key_buffer(ResultDictionary& dictionary, const uint32_t* value);

} // namespace chorewheel
