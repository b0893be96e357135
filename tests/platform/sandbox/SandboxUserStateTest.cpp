#include "platform/sandbox/SandboxUserState.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::sandbox;

namespace {

class SandboxUserStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(createFreshDeviceRoot(root));
        setDeviceRoot(root);
    }
    void TearDown() override { failNextUserStateCalls(0, 0); }

    testsupport::TempDir dir{"sandbox"};
    std::string root = dir.path() + "/watch";
};

} // namespace

TEST_F(SandboxUserStateTest, SetsReplacesAndRemovesPerUserAndType) {
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
    EXPECT_EQ(sandbox_set_user_state_item(501, 2, {"com.x", "/group"}), 0);
    EXPECT_EQ(sandbox_set_user_state_item(0, 4, {"com.x", "/system"}), 0);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/b"}), 0);
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), "/b");
    EXPECT_EQ(userStateMapping(501, 2, "com.x"), "/group");
    EXPECT_EQ(userStateMapping(0, 4, "com.x"), "/system");

    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", nullptr}), 0);
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), std::nullopt);
    // Removing what is not there is no failure.
    EXPECT_EQ(sandbox_set_user_state_item(502, 1, {"com.none", nullptr}), 0);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {nullptr, "/a"}), EINVAL);
}

TEST_F(SandboxUserStateTest, InjectedFailuresChangeNothing) {
    failNextUserStateCalls(EPERM, 1);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), EPERM);
    EXPECT_TRUE(userStateTable(501).empty());
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
}

TEST_F(SandboxUserStateTest, IsKernelStateThatABootDrops) {
    ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
    ASSERT_TRUE(simulateBoot(root));
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), std::nullopt);
}
