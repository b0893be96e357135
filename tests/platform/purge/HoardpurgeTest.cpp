#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>

#include "platform/foundation/DevicePath.h"
#include "platform/purge/Hoardpurge.h"
#include "tests/support/TempDir.h"

using namespace platform;
using namespace platform::purge;

namespace {

class HoardpurgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot_ = deviceRoot();
        std::filesystem::create_directories(tmp_.file("root/private/var"));
        setDeviceRoot(tmp_.file("root"));
    }
    void TearDown() override { setDeviceRoot(previousRoot_); }

    testsupport::TempDir tmp_{"hoardpurge"};
    std::string previousRoot_;
};

TEST_F(HoardpurgeTest, TheDataVolumesFreeSpaceIsReported) {
    struct statvfs before {};
    ASSERT_EQ(statvfs(DevicePath("/private/var").c_str(), &before), 0);
    EXPECT_TRUE(HoardpurgeCacheable());
    uint64_t space = HoardpurgeCurrentCacheableSpace();
    EXPECT_GT(space, 0u);
    EXPECT_LE(space, uint64_t(before.f_blocks) * before.f_frsize);
}

TEST_F(HoardpurgeTest, TheOverrideReplacesOnlyTheValuesItHolds) {
    uint64_t real = HoardpurgeCurrentCacheableSpace();
    ASSERT_TRUE(setHoardpurgeOverrideForTesting({.cacheable = false, .cacheableSpace = {}}));
    EXPECT_FALSE(HoardpurgeCacheable());
    EXPECT_NEAR(double(HoardpurgeCurrentCacheableSpace()), double(real), double(real) / 10);

    ASSERT_TRUE(setHoardpurgeOverrideForTesting({.cacheable = {}, .cacheableSpace = 4096}));
    EXPECT_TRUE(HoardpurgeCacheable());
    EXPECT_EQ(HoardpurgeCurrentCacheableSpace(), 4096u);

    clearHoardpurgeOverrideForTesting();
    EXPECT_TRUE(HoardpurgeCacheable());
    EXPECT_GT(HoardpurgeCurrentCacheableSpace(), 4096u);
}

TEST_F(HoardpurgeTest, WithoutADataVolumeNothingCanBeReported) {
    std::filesystem::remove_all(tmp_.file("root/private"));
    EXPECT_FALSE(HoardpurgeCacheable());
    EXPECT_EQ(HoardpurgeCurrentCacheableSpace(), 0u);
}

} // namespace
