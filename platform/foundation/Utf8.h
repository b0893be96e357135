#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, nothing cut short.
// What every property-list form can hold as a string.
bool isValidUtf8(std::string_view text);

// Whether no byte has its high bit set, eight bytes at a time, the last eight overlapping the
// ones before: most keys, names and texts are ASCII, and this decides them in one sweep.
inline bool isAscii(const uint8_t* s, size_t n) {
    const auto load = [](const uint8_t* p) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        return word;
    };
    uint64_t high = 0;
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            high |= s[i];
        return high < 0x80;
    }
    for (size_t i = 0; i + 8 < n; i += 8)
        high |= load(s + i);
    high |= load(s + n - 8);
    return (high & 0x8080808080808080u) == 0;
}

} // namespace platform
