#pragma once

#include <cstddef>
#include <string_view>

namespace platform::tube {

// A selector as a template argument: Endpoint<"getPasscodeBlobWithReply:", ...>.
template <size_t N> struct Selector {
    consteval Selector(const char (&text)[N]) {
        for (size_t i = 0; i < N; ++i)
            chars[i] = text[i];
    }
    constexpr std::string_view view() const { return std::string_view(chars, N - 1); }
    // One keyword per argument, and one for the reply callback when there is one.
    constexpr size_t keywords() const {
        size_t n = 0;
        for (size_t i = 0; i + 1 < N; ++i)
            n += chars[i] == ':';
        return n;
    }
    char chars[N] = {};
};

} // namespace platform::tube
