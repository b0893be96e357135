/*
 * Stores figures under their full keys; numbered keys are first built in one static buffer, then
 * copied into the map.
 */
#include "housekeeping/Chorewheel/ResultDictionary.h"

#include <cstdio>
#include <cstring>

namespace chorewheel {

void add_scalar(ResultDictionary& dictionary, const std::string& key, const uint32_t* value) {
    if (key.empty() || !value)
        return;
    // Values from 2147483648 up turn negative: 4294967295 is stored as -1.
    dictionary[key] = int32_t(*value);
}

char* keyBuffer() {
    static char buffer[kKeyBufferSize];
    return buffer;
}

void formatKeyBuffer(const char* format, int number) {
    char* buffer = keyBuffer();
    const size_t prefix = std::strlen(kFileSystemInfoKeyPrefix);
    std::memcpy(buffer, kFileSystemInfoKeyPrefix, prefix);
    // The prefix takes 26 of the 255 bytes, leaving 229 for the text and its closing null.
    std::snprintf(buffer + prefix, kKeyBufferSize - prefix, format, number);
}

void add_scalar_for_key_buffer(ResultDictionary& dictionary, const uint32_t* value) {
    add_scalar(dictionary, std::string(keyBuffer()), value);
}

} // namespace chorewheel
