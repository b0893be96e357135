#pragma once

#include <cstddef>
#include <optional>

namespace platform::tube {

// A count a setting (an environment variable) gives: a whole decimal number above zero and
// nothing else, or none.
std::optional<std::size_t> countSetting(const char* text);

} // namespace platform::tube
