#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <gtest/gtest.h>

namespace sk = platform::simkernel;
using platform::Data;
using platform::Value;
using simkerneltest::SimKernelTest;

namespace {

class DeviceTreeTest : public SimKernelTest {
protected:
    static DKObject options() {
        return DKRegistryEntryFromPath(kDKMasterPortDefault, kDeviceTreeOptionsPath);
    }
    static DKObject defaults() {
        return DKRegistryEntryFromPath(kDKMasterPortDefault, kDeviceTreeDefaultsPath);
    }
};

TEST_F(DeviceTreeTest, FirmwareVariables) {
    DKObject entry = options();
    ASSERT_NE(entry, 0u);
    EXPECT_FALSE(DKRegistryEntryCreateProperty(entry, "lockvaultd").has_value());

    EXPECT_EQ(
        DKRegistryEntrySetProperty(entry, "lockvaultd", Value("kb_load-Thu Jan  1 00:00:00 1970")),
        0u);
    EXPECT_EQ(DKRegistryEntrySetProperty(entry, "runekeep-count", Value(Data{1, 2, 3})), 0u);
    EXPECT_EQ(DKRegistryEntryCreateProperty(entry, "lockvaultd")->asString(),
              "kb_load-Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(DKRegistryEntryCreateProperty(entry, "runekeep-count")->asData(), (Data{1, 2, 3}));

    EXPECT_EQ(DKRegistryEntrySetProperty(entry, kNVRAMDeletePropertyKey, Value("lockvaultd")), 0u);
    EXPECT_FALSE(DKRegistryEntryCreateProperty(entry, "lockvaultd").has_value());
    EXPECT_TRUE(DKRegistryEntryCreateProperty(entry, "runekeep-count").has_value());
    DKObjectRelease(entry);
}

TEST_F(DeviceTreeTest, FirmwareVariableErrors) {
    DKObject entry = options();
    struct Case {
        const char* name;
        std::string variable;
        Value value;
        DKReturn expected;
    };
    const Case cases[] = {
        {"a number", "auto-boot", Value(1), kDKReturnBadArgument},
        {"an empty name", "", Value("x"), kDKReturnBadArgument},
        {"a name too long", std::string(64, 'n'), Value("x"), kDKReturnBadArgument},
        {"a value too long", "big", Value(std::string(5000, 'v')), kDKReturnBadArgument},
        {"deleting by data", kNVRAMDeletePropertyKey, Value(Data{'x'}), kDKReturnBadArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DKRegistryEntrySetProperty(entry, c.variable, c.value), c.expected);
    }
    EXPECT_EQ(DKRegistryEntrySetProperty(defaults(), "content-protect", Value(Data{0})),
              kDKReturnNotPermitted);
}

TEST_F(DeviceTreeTest, DefaultsNode) {
    DKObject entry = defaults();
    ASSERT_NE(entry, 0u);
    EXPECT_TRUE(DKRegistryEntryCreateProperty(entry, "content-protect").has_value());
    EXPECT_FALSE(DKRegistryEntryCreateProperty(entry, "no-effaceable-storage").has_value());

    ASSERT_TRUE(sk::setDeviceTreeDefault("no-effaceable-storage", true).ok());
    EXPECT_TRUE(DKRegistryEntryCreateProperty(entry, "no-effaceable-storage").has_value());

    ASSERT_TRUE(sk::removeDefaultsNode().ok());
    EXPECT_EQ(defaults(), 0u);
    EXPECT_FALSE(DKRegistryEntryCreateProperty(entry, "content-protect").has_value());
}

TEST_F(DeviceTreeTest, UnknownPathsHaveNoEntry) {
    EXPECT_EQ(DKRegistryEntryFromPath(0, "DKDeviceTree:/chosen"), 0u);
    EXPECT_EQ(DKServiceGetMatchingService(0, "NoSuchDriver"), 0u);
}

} // namespace
