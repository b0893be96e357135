/*
 * Checks which kernel state outlives a restart and which a boot clears. makeState leaves one thing
 * of each kind: an unlocked system bag, multiuser flags, a stored locker and a boot variable. The
 * tests then restart the kernel, boot the device, or boot the root under a running kernel, and
 * read the state back over new connections. A restart keeps the bag, flags and locker; a boot
 * drops the bag and the flags but keeps the locker.
 */
#include "platform/foundation/DeviceRoot.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <gtest/gtest.h>

namespace sk = platform::simkernel;
using platform::Data;
using simkerneltest::SimKernelTest;
using simkerneltest::UserClient;

namespace {

class StatePersistenceTest : public SimKernelTest {
protected:
    // What a test leaves behind: a system bag with a passcode, unlocked; a user word; a locker.
    void makeState() {
        UserClient client;
        client.installSystemBag("1234");
        ASSERT_EQ(client.unlock(0, "1234"), 0u);
        // The mode flag and the user number 501 share one word, so the tests compare the whole
        // word after a restart.
        ASSERT_EQ(sk::hostSetMultiuserConfigFlags(platform::simkernel::kMultiuserModeFlag | 501),
                  0u);
        UserClient lockers(kEffaceableStorageClassName);
        // Stores 52 bytes of value 9. lockerKept has to ask for the same number and expect the
        // same bytes.
        ASSERT_EQ(lockers.call(kEffaceableMethodStore, {0x42414731}, Data(52, 9)).code, 0u);
        ASSERT_EQ(DKRegistryEntrySetProperty(DKRegistryEntryFromPath(0, kDeviceTreeOptionsPath),
                                             "auto-boot", platform::Value("false")),
                  0u);
    }
    static uint32_t multiuser() {
        // Starts as all ones, so a call that wrote nothing can't be mistaken for the 0 expected
        // after a boot.
        uint32_t flags = 0xFFFFFFFF;
        EXPECT_EQ(sk::hostGetMultiuserConfigFlags(&flags), 0u);
        return flags;
    }
    static bool lockerKept() {
        UserClient lockers(kEffaceableStorageClassName);
        // Room for exactly the 52 bytes stored. The comparison covers length and content, so a
        // shortened locker counts as lost.
        auto answer = lockers.call(kEffaceableMethodLoad, {0x42414731}, {}, 1, 52);
        return answer.code == 0 && answer.bytes == Data(52, 9);
    }
};

TEST_F(StatePersistenceTest, KernelRestartKeepsEverything) {
    makeState();
    restartKernel();
    UserClient client;
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {}).code, 0u);
    // An exact match, so the no-passcode flag must be absent: the restarted kernel still knows
    // that this bag has a passcode.
    EXPECT_EQ(client.lockState(0), 0x4u); // kKeyStoreLockStateUnlockedSinceBoot
    EXPECT_EQ(client.unlock(0, "1234"), 0u);
    EXPECT_EQ(multiuser(), sk::kMultiuserModeFlag | 501);
    EXPECT_TRUE(lockerKept());
}

TEST_F(StatePersistenceTest, BootWipesVolatileStateOnly) {
    makeState();
    bootDevice();
    UserClient client;
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {}).code, 0xE00002F0u); // kDKReturnNotFound
    EXPECT_EQ(multiuser(), 0u);
    EXPECT_TRUE(lockerKept());
    // The variable was set through the registry before the boot and has to come back from the
    // root's files.
    auto variable = DKRegistryEntryCreateProperty(
        DKRegistryEntryFromPath(0, kDeviceTreeOptionsPath), "auto-boot");
    ASSERT_TRUE(variable.has_value());
    EXPECT_EQ(variable->asString(), "false");
}

// A boot while the kernel runs: clients that stayed connected must not see the old boot's
// bags.
TEST_F(StatePersistenceTest, BootUnderARunningKernel) {
    makeState();
    // Unlike bootDevice, this leaves the server running, so it has to notice by itself that the
    // root was booted and drop what it holds in memory.
    ASSERT_TRUE(platform::simulateBoot(root()).ok());
    UserClient client;
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {}).code, 0xE00002F0u); // kDKReturnNotFound
    EXPECT_EQ(multiuser(), 0u);
    EXPECT_TRUE(lockerKept());
}

TEST_F(StatePersistenceTest, LoadedHandlesKeepTheirNumbersAcrossARestart) {
    UserClient before;
    int32_t first = before.createBag();
    restartKernel();
    UserClient after;
    EXPECT_EQ(after.lockState(first),
              kKeyStoreLockStateNoPasscode | kKeyStoreLockStateUnlockedSinceBoot);
    // If numbering began again after a restart, a new bag could take the number of first, and a
    // client still using the old handle would reach the wrong bag.
    EXPECT_NE(after.createBag(), first);
}

} // namespace
