// Alternate system apps started by bundle identifier, their ends told to the delegate once.
#include "platform/appstate/TRXAlternateSystemApp.h"

#include "platform/appstate/AlternateSystemAppsInstall.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/keybagclient/KeybagClient.h"
#include "platform/notify/Notify.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace platform::appstate;

constexpr const char* kScript = "/.sim/alternateapps/com.velbin.Gatescreen.status";

class Recorder : public TRXAlternateSystemAppDelegate {
public:
    void alternateSystemAppDidLaunch(TRXAlternateSystemApp& app) override {
        add("launched " + app.bundleIdentifier());
    }
    void alternateSystemAppDidExitWithStatus(TRXAlternateSystemApp&, int status) override {
        add("exited " + std::to_string(status));
    }
    void alternateSystemAppDidTerminateWithSignal(TRXAlternateSystemApp&, int signal) override {
        add("signal " + std::to_string(signal));
    }
    void alternateSystemAppDidFailToLaunchWithError(TRXAlternateSystemApp&,
                                                    const platform::Error& error) override {
        add("failed " + std::to_string(error.code()));
    }

    // The calls once `count` have come.
    std::vector<std::string> await(size_t count) {
        testsupport::waitUntil([&] { return events().size() >= count; });
        return events();
    }
    std::vector<std::string> events() {
        std::lock_guard guard(mutex_);
        return events_;
    }

private:
    void add(std::string event) {
        std::lock_guard guard(mutex_);
        events_.push_back(std::move(event));
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
};

class TRXAlternateSystemAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.startHub().ok());
        ASSERT_TRUE(installAlternateSystemApps(device_.root()).ok());
    }

    void script(const std::string& ending) {
        std::string path = device_.hostPath(kScript);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(path, ending).ok());
    }

    testsupport::Device device_;
};

TEST_F(TRXAlternateSystemAppTest, EachEndingReachesItsDelegateCallOnce) {
    struct Case {
        const char* bundleId;
        const char* ending; // the unlock screen's script; null for none
        std::vector<std::string> events;
    } cases[] = {
        {kGatescreenBundleId, "0", {"launched com.velbin.Gatescreen", "exited 0"}},
        {kGatescreenBundleId, "3", {"launched com.velbin.Gatescreen", "exited 3"}},
        {kGatescreenBundleId, "signal 9", {"launched com.velbin.Gatescreen", "signal 9"}},
        {"com.velbin.NoSuchApp", nullptr, {"failed " + std::to_string(ENOENT)}},
        {"../Gatescreen", nullptr, {"failed " + std::to_string(ENOENT)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bundleId) + " " + (c.ending ? c.ending : ""));
        if (c.ending)
            script(c.ending);
        auto recorder = std::make_shared<Recorder>();
        TRXAlternateSystemApp app(c.bundleId);
        app.setDelegate(recorder);
        app.activate();
        EXPECT_EQ(recorder->await(c.events.size()), c.events);
        // Nothing more comes once the app has ended.
        testsupport::waitUntil([&] { return app.pid() == 0; });
        EXPECT_EQ(app.pid(), 0);
        EXPECT_EQ(recorder->events(), c.events);
    }
}

TEST_F(TRXAlternateSystemAppTest, TerminateEndsARunningAppAndItCanBeActivatedAgain) {
    auto recorder = std::make_shared<Recorder>();
    TRXAlternateSystemApp app(kGatescreenBundleId);
    app.setDelegate(recorder);
    app.activate();
    ASSERT_EQ(recorder->await(1), std::vector<std::string>{"launched com.velbin.Gatescreen"});
    pid_t first = app.pid();
    ASSERT_GT(first, 0);
    app.activate(); // already running: nothing
    app.terminate();
    EXPECT_EQ(recorder->await(2), (std::vector<std::string>{"launched com.velbin.Gatescreen",
                                                            "signal " + std::to_string(SIGTERM)}));
    testsupport::waitUntil([&] { return app.pid() == 0; });
    script("0");
    app.activate();
    EXPECT_EQ(recorder->await(4).back(), "exited 0");
    EXPECT_EQ(recorder->events().size(), 4u);
}

TEST_F(TRXAlternateSystemAppTest, TheMonitorLeavesOnItsNotification) {
    auto recorder = std::make_shared<Recorder>();
    TRXAlternateSystemApp app(kRelocatekitMonitorBundleId);
    app.setDelegate(recorder);
    app.activate();
    ASSERT_EQ(recorder->await(1),
              std::vector<std::string>{"launched com.velbin.RelocatekitMonitor"});
    const std::string name = "com.velbin.RelocatekitMonitor.terminate";
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto names = platform::notify::registeredNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }));
    ASSERT_EQ(notify_post(name.c_str()), NOTIFY_STATUS_OK);
    EXPECT_EQ(recorder->await(2).back(), "exited 0");
}

// A restored device without a passcode is unlocked once its keybag is loaded at boot.
TEST(TRXAlternateSystemAppUnlockTest, TheUnlockScreenLeavesOnceTheDeviceWasUnlocked) {
    testsupport::Device device{
        {.timeScale = testsupport::kTestTimeScale, .withKernel = true, .restored = true}};
    ASSERT_TRUE(device.start().ok());
    ASSERT_TRUE(installAlternateSystemApps(device.root()).ok());
    ASSERT_TRUE(testsupport::waitUntil([] { return QLVDeviceUnlockedSinceBoot() == 1; }))
        << device.logs();
    auto recorder = std::make_shared<Recorder>();
    TRXAlternateSystemApp app(kGatescreenBundleId);
    app.setDelegate(recorder);
    app.activate();
    EXPECT_EQ(recorder->await(2),
              (std::vector<std::string>{"launched com.velbin.Gatescreen", "exited 0"}));
}

TEST_F(TRXAlternateSystemAppTest, AGoneDelegateIsToldNothing) {
    TRXAlternateSystemApp app(kGatescreenBundleId);
    {
        auto recorder = std::make_shared<Recorder>();
        app.setDelegate(recorder);
    }
    script("0");
    app.activate();
    EXPECT_TRUE(testsupport::waitUntil([&] { return app.pid() == 0; }));
}

} // namespace
