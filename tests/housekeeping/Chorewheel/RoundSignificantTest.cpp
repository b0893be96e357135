#include "housekeeping/Chorewheel/RoundSignificant.h"

#include <gtest/gtest.h>

namespace {

using chorewheel::round_significant;

TEST(RoundSignificantTest, RoundsHalvesUpToTheAskedDigits) {
    struct Case {
        uint32_t value;
        int digits;
        uint32_t expected;
    };
    constexpr Case cases[] = {
        {1234, 2, 1200},
        {1250, 2, 1300},
        {57, 2, 57},
        {999, 2, 1000},
        {5, 3, 5},
        {0, 2, 0},
        {0, 3, 0},
        {45, 2, 45},         // exactly the asked digits
        {123, 3, 123},       // exactly the asked digits
        {1249, 2, 1200},     // just under the half
        {123456, 3, 123000}, // a count to three digits
        {99950, 3, 100000},  // the carry adds a digit
        {4000000000u, 1, 4000000000u},
        {1500000000u, 1, 2000000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " to " + std::to_string(c.digits));
        EXPECT_EQ(round_significant(c.value, c.digits), c.expected);
    }
}

} // namespace
