// The unlock screen and the monitor app as the driver brings them up, with the build's
// stand-ins of both apps.
#include "migrator/KQMigrator.h"
#include "migrator/MigratorAlternateAppDelegate.h"
#include "migrator/MonitorApp.h"
#include "platform/appstate/AlternateSystemAppsInstall.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/keybagclient/KeybagClient.h"
#include "platform/notify/Notify.h"
#include "tests/migrator/MigratorTestLog.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using carryover::MigratorAlternateAppDelegate;
using carryover::MonitorApp;
using platform::appstate::TRXAlternateSystemApp;

constexpr const char* kScript = "/.sim/alternateapps/com.velbin.Gatescreen.status";

void script(const testsupport::Device& device, const std::string& ending) {
    std::string path = device.hostPath(kScript);
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(platform::writeFileAtomically(path, ending).ok());
}

// Without a key store nothing counts as an unlock, so the screen must come back.
TEST(MigratorUnlockScreenTest, ComesBackUntilReallyUnlocked) {
    struct Case {
        const char* ending;
        std::string logged;
    };
    const Case cases[] = {
        {"0", "Unlock screen exited with code 0, but we're still not unlocked! Bringing it up "
              "again."},
        {"3", "Unlock screen exited with code 3. Bringing it up again."},
        {"signal 15", "Unlock screen terminated with signal 15. Bringing it up again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        carryover_test::MigratorTestLog log;
        testsupport::Device device;
        ASSERT_TRUE(device.startHub().ok());
        ASSERT_TRUE(platform::appstate::installAlternateSystemApps(device.root()).ok());
        script(device, c.ending);
        auto delegate = std::make_shared<MigratorAlternateAppDelegate>();
        TRXAlternateSystemApp app(platform::appstate::kGatescreenBundleId);
        app.setDelegate(delegate);
        app.activate();
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return log.count(7, "Unlock screen launched successfully.") == 2; }));
        EXPECT_EQ(log.count(3, c.logged), 1u);
        // Let it go without bringing it back once more.
        app.setDelegate(nullptr);
        app.terminate();
        EXPECT_TRUE(testsupport::waitUntil([&] { return app.pid() == 0; }));
    }
}

// Nothing will bring the screen back; the device's first unlock ends the wait (here it came
// at boot, before the screen was tried).
TEST(MigratorUnlockScreenTest, AScreenThatCannotLaunchWaitsForTheFirstUnlock) {
    testsupport::Device device{
        {.timeScale = testsupport::kTestTimeScale, .withKernel = true, .restored = true}};
    ASSERT_TRUE(device.start().ok());
    fs::remove(device.hostPath(std::string(platform::appstate::kAlternateSystemAppsDirectory) +
                               "/" + platform::appstate::kGatescreenBundleId));
    ASSERT_TRUE(testsupport::waitUntil([] { return QLVDeviceUnlockedSinceBoot() == 1; }));
    auto delegate = std::make_shared<MigratorAlternateAppDelegate>();
    TRXAlternateSystemApp app(platform::appstate::kGatescreenBundleId);
    app.setDelegate(delegate);
    std::atomic<bool> released = false;
    std::thread waiter([&] {
        delegate->waitUntilGatescreenDidFinishUnlock();
        released = true;
    });
    app.activate();
    bool ended = testsupport::waitUntil([&] { return released.load(); });
    if (!ended)
        waiter.detach(); // stuck for good: the failure is what matters
    else
        waiter.join();
    EXPECT_TRUE(ended);
}

class MonitorAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Clock::setScaleForTesting(testsupport::kTestTimeScale);
        ASSERT_TRUE(device_.startHub().ok());
        platform::setDeviceRoot(device_.root());
        ASSERT_TRUE(platform::appstate::installAlternateSystemApps(device_.root()).ok());
        ASSERT_EQ(notify_register_check(carryover::kKQMonitorTerminateNotification, &token_),
                  NOTIFY_STATUS_OK);
    }
    void TearDown() override {
        notify_cancel(token_);
        platform::Clock::setScaleForTesting(1);
        endMonitorsOfThisDevice();
    }
    // A monitor this test launched and did not see leave would outlive it, holding the test
    // runner's output open: each process running a program of this device's root ends here.
    void endMonitorsOfThisDevice() const {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code ec;
            const std::string exe = fs::read_symlink(entry.path() / "exe", ec).string();
            if (!ec && exe.rfind(device_.root() + "/", 0) == 0)
                ::kill(pid_t(std::stol(name)), SIGKILL);
        }
    }
    bool terminatePosted() {
        int posted = 0;
        return notify_check(token_, &posted) == NOTIFY_STATUS_OK && posted;
    }

    testsupport::Device device_;
    int token_ = 0;
};

// Never launched, so never heard from: terminate waits out both deadlines (scaled), then
// returns having asked it to leave.
TEST_F(MonitorAppTest, ANeverLaunchedMonitorIsWaitedForUpToTheDeadline) {
    auto monitor = std::make_shared<MonitorApp>();
    monitor->terminate();
    EXPECT_TRUE(testsupport::waitUntil([&] { return terminatePosted(); }));
}

TEST_F(MonitorAppTest, AMonitorThatLeftEarlyEndsTerminateAtOnce) {
    carryover_test::MigratorTestLog log;
    auto monitor = std::make_shared<MonitorApp>();
    monitor->activate();
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.count(3, "Monitor launched") == 1; }));
    // Launched is not yet listening: the post is repeated until the monitor has heard it.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        notify_post(carryover::kKQMonitorTerminateNotification);
        return log.count(3, "Monitor exited with status 0.") == 1;
    }));
    monitor->terminate();
    EXPECT_TRUE(terminatePosted());
}

} // namespace
