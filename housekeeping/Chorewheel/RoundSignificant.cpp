/*
 * Rounds by integer division alone, so no floating-point error enters the figures.
 */
#include "housekeeping/Chorewheel/RoundSignificant.h"

#include <array>
#include <cstddef>

namespace chorewheel {

namespace {

constexpr std::array<uint64_t, 10> kPowersOfTen{1,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};

int decimalDigits(uint32_t value) {
    int digits = 0;
    for (; value != 0; value /= 10)
        ++digits;
    return digits;
}

} // namespace

uint32_t round_significant(uint32_t value, int digits) {
    if (value == 0)
        return 0;
    const int d = decimalDigits(value);
    if (d <= digits)
        return value;
    // Keeps the index within the ten powers; a 10-digit value asked for 0 digits ends here.
    if (d - digits > 9)
        return 0;
    // 98765 to 3 digits: 5 - 3 = 2, so p is 100; q is 987, the remainder 65 is at least 50, and
    // 988 * 100 gives 98800.
    const uint64_t p = kPowersOfTen[size_t(d - digits)];
    uint64_t q = value / p;
    if (value % p >= p / 2)
        ++q;
    return uint32_t(q * p); // the figures are 32-bit
}

} // namespace chorewheel
