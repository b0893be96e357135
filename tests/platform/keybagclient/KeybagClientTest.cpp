#include "platform/keybagclient/KeybagClient.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/simkernel/KernelClient.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/simkernel/server/SimKernelServer.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace sk = platform::simkernel;
using namespace platform::keybagclient;

namespace {

// A booted root with the simulated kernel served in this process.
class KeybagClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path() + "/root";
        std::filesystem::create_directories(root_);
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        ASSERT_TRUE(platform::simulateBoot(root_).ok());
        platform::setDeviceRoot(root_);
        startKernel();
    }
    void TearDown() override {
        if (server_)
            server_->stop();
    }
    void startKernel() {
        auto server = sk::SimKernelServer::start();
        ASSERT_TRUE(server.ok()) << server.error().description();
        server_ = *server;
    }
    // The restore's system bag, loaded as the early-boot pass loads it.
    void installSystemBag() {
        auto bag = sk::makeSystemKeybagForRestore();
        ASSERT_TRUE(bag.ok());
        DKObject service = DKRegistryEntryFromPath(kDKMasterPortDefault, kKeyStoreRegistryPath);
        DKConnect connect = 0;
        ASSERT_EQ(DKServiceOpen(service, 0, &connect), 0u);
        DKObjectRelease(service);
        uint64_t handle = 0;
        uint32_t count = 1;
        ASSERT_EQ(DKConnectCallMethod(connect, kKeyStoreMethodLoadBag, nullptr, 0, bag->data(),
                                      bag->size(), &handle, &count, nullptr, nullptr),
                  0u);
        const uint64_t setSystem[] = {handle, uint64_t(int64_t(-1)), 0, 0};
        EXPECT_EQ(DKConnectCallMethod(connect, kKeyStoreMethodSetSystem, setSystem, 4, nullptr, 0,
                                      nullptr, nullptr, nullptr, nullptr),
                  0u);
        DKServiceClose(connect);
    }

    testsupport::TempDir dir_{"keybagclient"};
    std::string root_;
    std::shared_ptr<sk::SimKernelServer> server_;
};

TEST_F(KeybagClientTest, FollowsTheSystemBagsLockState) {
    installSystemBag();
    EXPECT_EQ(QLVGetDeviceLockState(nullptr), 0); // kQLVDeviceLockStateUnlocked

    ASSERT_TRUE(sk::setDeviceLocked(true).ok());
    EXPECT_EQ(QLVGetDeviceLockState(nullptr), 1); // kQLVDeviceLockStateLocked

    ASSERT_TRUE(sk::setDeviceLocked(false).ok());
    EXPECT_EQ(QLVGetDeviceLockState(nullptr), 0); // kQLVDeviceLockStateUnlocked
    EXPECT_EQ(QLVDeviceUnlockedSinceBoot(), 1);
}

// No bag loaded yet, or no kernel at all: the state is unknown, never "unlocked".
TEST_F(KeybagClientTest, UnknownWithoutASystemBagOrKernel) {
    EXPECT_EQ(QLVGetDeviceLockState(nullptr), -1); // kQLVDeviceLockStateUnknown
    EXPECT_EQ(QLVDeviceUnlockedSinceBoot(), -1);

    server_->stop();
    server_.reset();
    EXPECT_EQ(QLVGetDeviceLockState(nullptr), -1); // kQLVDeviceLockStateUnknown
}

} // namespace
