/*
 * Maps a mount point to the system bag on a simulated kernel and checks the two traces this
 * leaves: the bag's cookie in the volume's payload and a binding in the key store. Refusals are
 * checked by their return codes and log lines. The statistics calls are checked only for failing
 * without their library.
 */
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVVolumeMapping.h"
#include "platform/simkernel/KernelFacilities.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <gtest/gtest.h>

namespace lockvaultd {
namespace {

class VolumeMappingTest : public testing::KeybagKernelTest {
protected:
    platform::Data payload() {
        size_t length = 0;
        // The first call, with no buffer, only asks for the length; the second fills a vector of
        // that size. An error reads as an empty payload.
        if (platform::simkernel::StratafsVolumePayloadGet("disk0s1s2", nullptr, &length) != 0)
            return {};
        platform::Data bytes(length);
        platform::simkernel::StratafsVolumePayloadGet("disk0s1s2", bytes.data(), &length);
        return bytes;
    }
    size_t bindings() {
        return kernelState()
            .at("keyStore")
            .asDictionary()
            .at("volumeBindings")
            .asDictionary()
            .size();
    }
};

TEST_F(VolumeMappingTest, VolumeWithoutPayloadGetsTheCookieBeforeTheBagIsBound) {
    installSystemBag();
    // Checked first, or the payload found later might have been there already.
    ASSERT_TRUE(payload().empty());
    EXPECT_EQ(LVMapDeviceBag("/private/var"), 0);
    platform::Data cookie;
    ASSERT_EQ(jpk_get_keybag_cookie(0, &cookie), 0u);
    EXPECT_EQ(payload(), cookie);
    EXPECT_TRUE(logged("Not cookie in this volume, attempting to write it"));
    EXPECT_TRUE(logged("jpk_set_keybag_for_volume_with_cookie SUCCESS"));
    // Counted in the kernel's own state, so it does not depend on what the client reports.
    EXPECT_EQ(bindings(), 1u);

    // Bound again at the next boot: the stored cookie is read, not written.
    EXPECT_EQ(LVMapDeviceBag("/private/var"), 0);
    EXPECT_TRUE(logged("Successfully obtained the cookie for the volume with length:"));
}

TEST_F(VolumeMappingTest, FailuresAreTheDaemonsCodes) {
    EXPECT_EQ(LVMapDeviceBag("/private/var"), -8) << "no system bag: not found";
    EXPECT_TRUE(logged("Could not map /private/var volume (ret=-8)"));
    EXPECT_EQ(LVMapDeviceBag("/"), 0) << "a volume without data protection is left alone";
    EXPECT_TRUE(logged("mount point (/) does not support Data Protection"));
}

TEST_F(VolumeMappingTest, TallyPostsFailWithoutTheStatisticsLibrary) {
    EXPECT_EQ(LVPostTallyScalar(nullptr, 1, 0, 1), -1);
    EXPECT_EQ(LVPostTallyScalar("com.velbin.mobile.lockvaultd.phrasechange", 0, 1, 1), -1);
    EXPECT_TRUE(logged("Could not Open Tallybook.framework/Tallybook"));
    EXPECT_TRUE(logged("Could not find TYClientAddValueForScalarKey"));
}

} // namespace
} // namespace lockvaultd
