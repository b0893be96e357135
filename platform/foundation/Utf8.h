#pragma once

#include <string_view>

namespace platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, nothing cut short.
// What every property-list form can hold as a string.
bool isValidUtf8(std::string_view text);

} // namespace platform
