#include "keybag/front/LVKeyStoreErrors.h"
#include "platform/log/LogSink.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lockvaultd {
namespace {

TEST(ConvertKeystoreErrorTest, Table) {
    struct Case {
        uint32_t code;
        int expected;
    };
    const Case cases[] = {
        {0x00000000, 0},   {0xE007C014, 0},   {0xE00002C1, -2},  {0xE00002E2, -2},
        {0xE00002CE, -3},  {0xE00002F0, -8},  {0xE00002C9, -9},  {0xE00002D8, -13},
        {0xE007C00E, -13}, {0xE007C008, -14}, {0xE007C015, -14},
    };
    std::vector<platform::log::LogLine> lines;
    platform::log::setTestSink([&](const platform::log::LogLine& l) { lines.push_back(l); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(convert_keystore_error(c.code), c.expected);
    }
    EXPECT_TRUE(lines.empty()) << "known codes are not logged";
    platform::log::setTestSink(nullptr);
}

TEST(ConvertKeystoreErrorTest, UnknownCodeIsMinusOneAndGoesToTheSystemLog) {
    std::vector<platform::log::LogLine> lines;
    platform::log::setTestSink([&](const platform::log::LogLine& l) { lines.push_back(l); });
    EXPECT_EQ(convert_keystore_error(0xE00002BC), -1);
    platform::log::setTestSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].origin, platform::log::LogLine::Origin::System);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].message, "Unexpected VelbinKeyStore error: -536870212\n");
}

} // namespace
} // namespace lockvaultd
