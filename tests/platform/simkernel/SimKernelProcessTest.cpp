/*
 * Runs the simulated kernel as a process of its own and checks what holds around its lifetime:
 * state kept over a stop and start, a bag made by the control tool, who may use the hooks, and the
 * tool's exit codes. startKernel launches the program on the fixture's device root and waits until
 * it runs; control runs the tool to its end and returns its status. The tests then look at the
 * kernel through UserClient and the sk helpers, so the test process has to use the same root as
 * the programs it launches.
 */
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"
#include "tests/support/Device.h"
#include "tests/support/ProcessProbe.h"

#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace sk = platform::simkernel;
using namespace std::chrono_literals;
using simkerneltest::UserClient;

namespace {

// The kernel as the harness runs it: `simkernel --root R`, and `simkernelctl` beside it. The
// test starts and stops the kernel itself, to see it end cleanly and keep its state.
class SimKernelProcessTest : public ::testing::Test {
protected:
    // Covers tests that end with the kernel still running, whether they passed or stopped early.
    // The exit status is checked here too.
    void TearDown() override {
        if (kernel_)
            stopKernel();
    }
    // A failed ASSERT leaves this helper only; the calling test carries on with its next line.
    void startKernel() {
        auto launch = device_.launch({SIMKERNEL_PROGRAM, "--root", root()});
        launch.stdoutPath = device_.scratch("simkernel.log");
        auto kernel = testsupport::Process::start(launch);
        ASSERT_TRUE(kernel.ok()) << kernel.error().description();
        kernel_ = std::move(*kernel);
        // A launched process isn't yet a kernel that answers, so clients may connect only after
        // this wait.
        ASSERT_TRUE(sk::waitUntilRunning(10s));
    }
    void stopKernel() {
        EXPECT_EQ(kernel_->stop(), 0);
        // Clearing the pointer tells TearDown that there is nothing left to stop.
        kernel_.reset();
    }
    // simkernelctl with `args`, as `uid` when given; its exit status.
    int control(const std::vector<std::string>& args, std::optional<uid_t> uid = {}) {
        const std::string program = uid ? device_.reachableCopy(SIMKERNELCTL_PROGRAM) : SIMKERNELCTL_PROGRAM;
        std::vector<std::string> argv{program, "--root", root()};
        argv.insert(argv.end(), args.begin(), args.end());
        auto launch = device_.launch(argv);
        launch.uid = uid;
        auto ctl = testsupport::Process::start(launch);
        // -1 covers both a tool that didn't start and one that gave no status within 30 s. It lies
        // outside the exit codes a process can return, so no expected value matches it.
        return ctl ? (*ctl)->wait(30s).value_or(-1) : -1;
    }
    const std::string& root() const { return device_.root(); }
    std::string scratch(const std::string& name) const { return device_.scratch(name); }

    testsupport::Device device_;
    // Declared after device_ and so destroyed before it: the process object goes while the
    // device's directories still exist.
    std::unique_ptr<testsupport::Process> kernel_;
};

TEST_F(SimKernelProcessTest, StateOutlivesTheKernelProcess) {
    startKernel();
    {
        // The client closes its connection at the end of this scope, before the kernel it talks to
        // is stopped.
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
    std::string bag = scratch("systembag.bytes");
    ASSERT_EQ(control({"restore", bag}), 0);
    stopKernel();
    // The boot happens between two kernel runs, so the second kernel starts from a booted root and
    // the bag has to come in from the saved bytes.
    ASSERT_TRUE(platform::simulateBoot(root()).ok());
    startKernel();

    auto bytes = platform::readFile(bag);
    ASSERT_TRUE(bytes.ok());
    UserClient client;
    // The boot left no system bag. The one checked below exists only because the restored bytes
    // are loaded and then set as system.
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
    // User 501 has to get as far as the root. Otherwise a status of 1 below could come from a tool
    // that failed to reach it and not from a refusal.
    testsupport::letOthersThrough(root());
    startKernel();
    UserClient client;
    client.installSystemBag("1234");
    ASSERT_EQ(client.unlock(0, "1234"), 0u);

    for (const char* command : {"lock", "dump", "efface"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(control({command}, 501), 1);
    }
    // None of the refused commands took effect. The same lock command then works as uid 0, so it
    // was the caller that was refused and not the command.
    EXPECT_FALSE(sk::deviceIsLocked());
    EXPECT_EQ(control({"lock"}, 0), 0);
    EXPECT_TRUE(sk::deviceIsLocked());
}

TEST_F(SimKernelProcessTest, ControlToolHooks) {
    startKernel();
    struct Case {
        std::vector<std::string> args;
        int expected;
    };
    // The rows run in order against one kernel, and the second attach fails only because the first
    // took the mount point. Status 1 is a request that could not be carried out, 2 a command line
    // the tool doesn't accept.
    const Case cases[] = {
        {{"fail-next", "14", "0xe00002d8"}, 0},
        {{"bootargs", "keybag_initlog"}, 0},
        {{"default", "no-effaceable-storage", "yes"}, 0},
        {{"inject", "43", "0", "0"}, 1}, // no port registered
        {{"attach-image", "/Developer"}, 0},
        {{"attach-image", "/Developer"}, 1}, // the mount point is taken
        {{"no-such-command"}, 2},
        {{"inject", "43"}, 2}, // short of operands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(control(c.args), c.expected);
    }
    UserClient client;
    // Meets the failure armed by the first row. Without it the answer would be kDKReturnNotFound,
    // as no system bag was installed.
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {}).code, kDKReturnNotReady);
    auto state = sk::dumpState();
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(state->at("bootArguments").asString(), "keybag_initlog");
    EXPECT_TRUE(state->at("defaults").find("no-effaceable-storage"));
    // One image and not two: the refused attach left nothing behind.
    EXPECT_EQ(state->at("diskImages").asArray().size(), 1u);
}

} // namespace
