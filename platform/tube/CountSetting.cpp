/*
 * Turns setting text into a count with from_chars, which accepts no leading space or plus sign.
 */
#include "platform/tube/CountSetting.h"

#include <charconv>
#include <cstring>

namespace platform::tube {

std::optional<std::size_t> countSetting(const char* text) {
    if (!text || !*text)
        return std::nullopt;
    std::size_t n = 0;
    const char* end = text + std::strlen(text);
    auto [at, error] = std::from_chars(text, end, n);
    // "12x" stops short of end; a number too large sets error.
    if (error != std::errc() || at != end || n == 0)
        return std::nullopt;
    return n;
}

} // namespace platform::tube
