#pragma once

#include <cstdint>

namespace chorewheel {

// `value` to `digits` significant decimal digits, halves up: 1234 to 2 gives 1200, 1250
// gives 1300. A value with no more digits than asked stays as it is.
uint32_t round_significant(uint32_t value, int digits);

} // namespace chorewheel
