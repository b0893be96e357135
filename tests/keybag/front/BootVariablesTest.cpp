#include "keybag/front/LVBootVariables.h"
#include "keybag/front/LVHostFlags.h"
#include "platform/simkernel/KernelClient.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace lockvaultd {
namespace {

using BootVariablesTest = testing::KeybagKernelTest;

TEST_F(BootVariablesTest, ReadWriteAndDelete) {
    int exists = -1;
    std::string value = "untouched";
    EXPECT_EQ(getNVRam("lockvaultd", &exists, &value), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(value, "untouched");

    ASSERT_EQ(setNVRam("lockvaultd", "kb_load-Sun Dec 27 12:00:00 2026"), 0);
    EXPECT_EQ(getNVRam("lockvaultd", &exists, &value), 0);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(value, "kb_load-Sun Dec 27 12:00:00 2026");

    ASSERT_EQ(deleteNVRam("lockvaultd"), 0);
    EXPECT_EQ(getNVRam("lockvaultd", &exists, nullptr), 0);
    EXPECT_EQ(exists, 0);
}

TEST_F(BootVariablesTest, BytesComeBackWithATerminatingZero) {
    DKObject options = DKRegistryEntryFromPath(kDKMasterPortDefault, kDeviceTreeOptionsPath);
    ASSERT_NE(options, 0u);
    ASSERT_EQ(DKRegistryEntrySetProperty(options, "runekeep-count",
                                         platform::Value(platform::Data{'1', '7'})),
              0u);
    DKObjectRelease(options);
    int exists = 0;
    std::string value;
    ASSERT_EQ(getNVRam("runekeep-count", &exists, &value), 0);
    EXPECT_EQ(exists, 1);
    ASSERT_EQ(value.size(), 2u);
    EXPECT_EQ(value, "17");
    EXPECT_EQ(value.c_str()[2], '\0');
}

TEST_F(BootVariablesTest, InitLogBootArgument) {
    EXPECT_FALSE(has_keybag_initlog_bootarg());
    ASSERT_TRUE(platform::simkernel::setBootArguments("-v keybag_initlog debug=0x14").ok());
    EXPECT_TRUE(has_keybag_initlog_bootarg());
}

TEST(FatalityReasonTest, ReasonHyphenAndTheCalendarTimeWithoutNewline) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::time_t when = 1798372800; // 2026-12-27 12:00:00 UTC
    struct Case {
        const char* name;
        std::string reason;
        std::string expected;
    };
    const std::string longReason(70, 'r');
    const Case cases[] = {
        {"kb_load", "kb_load", "kb_load-Sun Dec 27 12:00:00 2026"},
        {"formatted code", "kb_deserialize=e00002c2",
         "kb_deserialize=e00002c2-Sun Dec 27 12:00:00 2026"},
        // Cut to 79 characters, then the last one dropped.
        {"cut", longReason, (longReason + "-Sun Dec 27 12:00:00 2026").substr(0, 78)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fatality_reason(c.reason, when), c.expected);
    }
}

using HostFlagsTest = testing::KeybagKernelTest;

TEST_F(HostFlagsTest, CurrentUidOnlyInMultiUserMode) {
    struct Case {
        uint32_t word;
        int32_t uid;
        bool multiUser;
    };
    const Case cases[] = {{0x80000000u | 501, 501, true}, {501, -1, false}, {0x80000000u, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(set_host_multiuser_flags(c.word), 0u);
        uint32_t word = 0;
        EXPECT_EQ(get_host_multiuser_flags(&word), 0u);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(get_multiuser_current_uid(), c.uid);
        EXPECT_EQ(is_multiuser_device(), c.multiUser);
    }
}

} // namespace
} // namespace lockvaultd
