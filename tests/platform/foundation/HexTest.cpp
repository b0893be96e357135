/*
 * Checks hex text both ways: output is lower case, input may mix cases.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Hex.h"

using namespace platform;

TEST(Hex, RoundTripsAndRefusesWhatIsNoHex) {
    EXPECT_EQ(hexString(std::vector<uint8_t>{0x00, 0x0f, 0xa5, 0xff}), "000fa5ff");
    EXPECT_EQ(hexString(std::vector<uint8_t>{}), "");
    EXPECT_EQ(dataFromHex("000FA5ff"), (std::vector<uint8_t>{0x00, 0x0f, 0xa5, 0xff}));
    EXPECT_EQ(dataFromHex(""), std::vector<uint8_t>{});
    // Odd lengths, signs, spaces and a 0x prefix are refused whole, without a partial result.
    for (const char* bad : {"0", "abc", "0g", "+1", " 1", "0x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(dataFromHex(bad), std::nullopt);
    }
}
