#include "platform/devinfo/DeviceInformation.h"
#include "platform/keybagclient/KeybagSessionClient.h"
#include "platform/simkernel/KernelFacilities.h"
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>

namespace {

constexpr const char* kRestoreBag = "/private/var/keybags/restorebag.kb";

std::string probe(const char* name) {
    return testsupport::builtProgram(std::string("tests/platform/keybagclient/") + name);
}

// A restored device: the keybag daemon's early-boot pass runs when svcmgr starts, the daemon
// on demand.
class KeybagSessionProcessTest : public ::testing::Test {
protected:
    // Device information of a multi-user watch, before the early-boot pass reads it.
    void answerMultiUser() {
        constexpr int64_t kMB = 1048576;
        platform::Dictionary answers{
            {platform::devinfo::kDevinfoRoleMultiUserCapable, true},
            {"DiskUsage", platform::Dictionary{{"DiskBytes", 16096 * kMB},
                                               {"SystemBytes", 4096 * kMB},
                                               {"DataBytes", 12000 * kMB}}}};
        ASSERT_TRUE(platform::devinfo::writeAnswers(device_.root(), answers).ok());
    }

    std::string ask(const char* program = "keybag_session_probe") {
        auto run = device_.run(probe(program));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }

    testsupport::Device device_{
        {.timeScale = testsupport::kTestTimeScale, .withKernel = true, .restored = true}};
};

TEST_F(KeybagSessionProcessTest, SingleUserDeviceWithTheDaemon) {
    ASSERT_TRUE(device_.start().ok());
    // No session is in the foreground, and no stash to load: the daemon's EINVAL for both.
    const std::string einval = std::to_string(EINVAL);
    EXPECT_EQ(ask(), "mode=SingleUser signin=0 signinError=" + einval + " stash=" + einval + "\n")
        << device_.logs();
    std::ofstream(device_.hostPath(kRestoreBag)) << "restore";
    EXPECT_EQ(ask(), "mode=SingleUser signin=0 signinError=" + einval + " stash=0\n")
        << device_.logs();
}

TEST_F(KeybagSessionProcessTest, MultiUserDeviceBootsIntoTheSigninPane) {
    answerMultiUser();
    ASSERT_TRUE(device_.start().ok());
    // The sign-in pane's session, made now, is what the next boot comes up in.
    auto configured = lockvaultd::testing::callKeybagService(
        device_.root(), lockvaultd::testing::KeybagCaller::Sessions, "37", {"--int", "2"});
    ASSERT_TRUE(configured.answered && configured.error == 0) << configured.output;
    ASSERT_TRUE(device_.reboot().ok());
    uint32_t flags = 0;
    bool multiUser = testsupport::waitUntil([&] {
        return platform::simkernel::hostGetMultiuserConfigFlags(&flags) == 0 &&
               (flags & platform::simkernel::kMultiuserModeFlag);
    });
    ASSERT_TRUE(multiUser) << "host word " << flags << device_.logs();
    std::ofstream(device_.hostPath(kRestoreBag)) << "restore";
    EXPECT_EQ(ask(), "mode=MultiUser signin=1 signinError=none stash=0\n") << device_.logs();
}

TEST_F(KeybagSessionProcessTest, WithoutTheEntitlementTheStashIsRefused) {
    ASSERT_TRUE(device_.start().ok());
    std::ofstream(device_.hostPath(kRestoreBag)) << "restore";
    std::string out = ask("keybag_session_probe_unentitled");
    EXPECT_EQ(out.find("stash=0"), std::string::npos) << out;
    EXPECT_NE(out.find("mode=SingleUser signin=0"), std::string::npos) << out;
}

TEST_F(KeybagSessionProcessTest, WithoutTheDaemonOnlyTheKernelAnswers) {
    ASSERT_TRUE(device_.startKernel().ok());
    EXPECT_EQ(ask(), "mode=SingleUser signin=0 signinError=" +
                         std::to_string(platform::keybagclient::kQLVErrorUnreachable) + " stash=" +
                         std::to_string(platform::keybagclient::kQLVErrorUnreachable) + "\n");
}

} // namespace
