#include "platform/purge/Hoardpurge.h"

#include "platform/foundation/DevicePath.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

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

TEST_F(HoardpurgeTest, PolicyAnswersFollowTheOverrideUntilItIsCleared) {
    const Dictionary volume{{"HOARD_PURGE_VOLUME", "/private/var/"}};
    auto itemized = [&] {
        auto answer = HoardpurgeCopyItemizedPurgeableSpaceWithInfo(volume);
        return answer ? get<uint64_t>(*answer, "HOARD_PURGE_TOTAL_AVAILABLE") : std::nullopt;
    };
    EXPECT_TRUE(HoardpurgeAutoPurgeAllowed("/private/var/a"));
    EXPECT_TRUE(HoardpurgeUserManagedAssetsPurgeable(volume));
    EXPECT_EQ(itemized(), 0u);
    EXPECT_FALSE(HoardpurgeCopyItemizedPurgeableSpaceWithInfo({}));

    ASSERT_TRUE(setHoardpurgeOverrideForTesting({.autoPurgeAllowed = false,
                                                 .purgeableSpace = 1u << 20,
                                                 .userManagedAssetsPurgeable = false}));
    EXPECT_FALSE(HoardpurgeAutoPurgeAllowed("/private/var/a"));
    EXPECT_FALSE(HoardpurgeUserManagedAssetsPurgeable(volume));
    EXPECT_EQ(itemized(), 1u << 20);
    EXPECT_TRUE(HoardpurgeCacheable()) << "values the override leaves out keep their answer";

    clearHoardpurgeOverrideForTesting();
    EXPECT_TRUE(HoardpurgeAutoPurgeAllowed("/private/var/a"));
    EXPECT_TRUE(HoardpurgeUserManagedAssetsPurgeable(volume));
    EXPECT_EQ(itemized(), 0u);
}

TEST_F(HoardpurgeTest, WithoutADataVolumeNothingCanBeReported) {
    std::filesystem::remove_all(tmp_.file("root/private"));
    EXPECT_FALSE(HoardpurgeCacheable());
    EXPECT_EQ(HoardpurgeCurrentCacheableSpace(), 0u);
}

} // namespace
