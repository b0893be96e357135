#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sk = platform::simkernel;
using namespace std::chrono_literals;
using simkerneltest::UserClient;

extern char** environ;

namespace {

pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    return pid;
}

// The program run as another user (set in the child before exec).
pid_t spawnAs(uid_t uid, const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(126);
        ::execve(args[0], args.data(), environ);
        ::_exit(127);
    }
    return pid;
}

int waitExit(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The kernel as the harness runs it: `simkernel --root R`, and `simkernelctl` beside it.
class SimKernelProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path() + "/root";
        while (root_.size() < 160)
            root_ += "/a-long-device-root-for-the-kernel";
        std::filesystem::create_directories(root_);
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
    }
    void TearDown() override {
        if (kernel_ > 0)
            stopKernel();
    }
    void startKernel() {
        kernel_ = spawn({SIMKERNEL_PROGRAM, "--root", root_});
        ASSERT_GT(kernel_, 0);
        ASSERT_TRUE(sk::waitUntilRunning(10s));
    }
    void stopKernel() {
        ::kill(kernel_, SIGTERM);
        EXPECT_EQ(waitExit(kernel_), 0);
        kernel_ = -1;
    }

    testsupport::TempDir dir_{"simkernel-process"};
    std::string root_;
    pid_t kernel_ = -1;
};

TEST_F(SimKernelProcessTest, StateOutlivesTheKernelProcess) {
    startKernel();
    {
        UserClient client;
        client.installSystemBag("1234");
    }
    stopKernel();
    EXPECT_FALSE(sk::isRunning());
    startKernel();
    UserClient client;
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {}).code, 0u);
    EXPECT_EQ(client.unlock(0, "1234"), 0u);
}

TEST_F(SimKernelProcessTest, RestoreMakesABagTheKeyStoreLoadsAfterABoot) {
    startKernel();
    std::string bag = dir_.path() + "/systembag.bytes";
    pid_t ctl = spawn({SIMKERNELCTL_PROGRAM, "--root", root_, "restore", bag});
    ASSERT_EQ(waitExit(ctl), 0);
    stopKernel();
    ASSERT_TRUE(platform::simulateBoot(root_).ok());
    startKernel();

    auto bytes = platform::readFile(bag);
    ASSERT_TRUE(bytes.ok());
    UserClient client;
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {}).code, kDKReturnNotFound);
    auto loaded = client.loadBag(platform::Data(bytes->begin(), bytes->end()));
    ASSERT_EQ(loaded.code, 0u);
    EXPECT_EQ(client.setSystem(int32_t(loaded.scalars.at(0))), 0u);
    EXPECT_EQ(client.lockState(0),
              kKeyStoreLockStateNoPasscode | kKeyStoreLockStateUnlockedSinceBoot);
}

TEST_F(SimKernelProcessTest, HooksAreForPrivilegedCallersOnly) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    startKernel();
    UserClient client;
    client.installSystemBag("1234");
    ASSERT_EQ(client.unlock(0, "1234"), 0u);

    for (const char* command : {"lock", "dump", "efface"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(waitExit(spawnAs(501, {SIMKERNELCTL_PROGRAM, "--root", root_, command})), 1);
    }
    EXPECT_FALSE(sk::deviceIsLocked());
    EXPECT_EQ(waitExit(spawnAs(0, {SIMKERNELCTL_PROGRAM, "--root", root_, "lock"})), 0);
    EXPECT_TRUE(sk::deviceIsLocked());
}

TEST_F(SimKernelProcessTest, ControlToolHooks) {
    startKernel();
    struct Case {
        std::vector<std::string> args;
        int expected;
    };
    const Case cases[] = {
        {{"fail-next", "14", "0xe00002d8"}, 0},
        {{"bootargs", "keybag_initlog"}, 0},
        {{"default", "no-effaceable-storage", "yes"}, 0},
        {{"inject", "43", "0", "0"}, 1}, // no port registered
        {{"attach-image", "/Developer"}, 0},
        {{"attach-image", "/Developer"}, 1}, // the mount point is taken
        {{"no-such-command"}, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> argv{SIMKERNELCTL_PROGRAM, "--root", root_};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(waitExit(spawn(argv)), c.expected);
    }
    UserClient client;
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {}).code, kDKReturnNotReady);
    auto state = sk::dumpState();
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(state->at("bootArguments").asString(), "keybag_initlog");
    EXPECT_TRUE(state->at("defaults").find("no-effaceable-storage"));
    EXPECT_EQ(state->at("diskImages").asArray().size(), 1u);
}

} // namespace
