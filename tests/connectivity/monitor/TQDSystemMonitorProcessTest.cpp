// The system monitor over the platform's own daemons: hopd's paired-device registry with the
// phone CLI pairing and switching phones, workspaced with fixture watch apps installed through
// the installer, app states and the applications-updated notification posted from other
// processes, and the hosting service's UI states.
#include "tests/connectivity/monitor/TQDMonitorTestSupport.h"
#include "tests/workspace/WorkspaceProcessFixture.h"

#include "platform/foundation/DevicePath.h"
#include "platform/dispatch/Clock.h"
#include "platform/hop/HOPConstants.h"
#include "platform/log/Logger.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/pairing/PQPairedDeviceRegistry.h"
#include "platform/tube/UnixSocket.h"
#include "platform/workspace/MXWristelApplicationManagerConnection.h"
#include "tests/support/WaitUntil.h"

namespace monitortest {
namespace {

using connectivity::TQDSystemMonitor;
namespace pq = platform::pairing;

// Written in upper case, the form in which the monitor returns pairing identifiers, so both can be
// compared directly.
constexpr const char* kPhoneA = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";
constexpr const char* kPhoneB = "0B7D4E2A-1C3F-4A6B-9E8D-5F2A7C1B3D90";
constexpr const char* kExtension = "com.example.watchapp.extension";

// Brings up a device with the pairing daemon, one paired phone and one installed watch app before
// each test. The monitor is not started here, because one test has to alter the registry's answers
// first.
class TQDSystemMonitorProcessTest : public workspacetest::WorkspaceProcessFixture {
protected:
    void SetUp() override {
        WorkspaceProcessFixture::SetUp();
        // A fatal failure or skip in the base set-up ends only that function, so it has to be
        // checked before building on it.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok());
        // Adding the service does not mean that it listens yet. The phone tool is run only once
        // the link socket is live, for which up to 20 seconds are allowed.
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return platform::tube::UnixSocket::isLive(platform::DevicePath(platform::hop::kHOPLinkSocketPath)); },
            std::chrono::seconds(20)));
        pairPhone(kPhoneA, "Anna's phone");
        // The shared registry belongs to the whole test process, so it is reset to keep one test
        // from inheriting another's state.
        pq::PQPairedDeviceRegistry::resetForTesting();
        auto reply = ask(kInstaller, {"install", makeItem({})});
        ASSERT_TRUE(ok(reply)) << platform::Value(reply).description() << device.logs();
    }
    void TearDown() override {
        // The monitor may be missing if set-up or the test stopped early. Otherwise its running
        // operations finish before the last reference here is dropped.
        if (monitor_)
            runMainUntil([&] { return monitor_->operationQueue()->operationCount() == 0; });
        monitor_.reset();
    }

    // The product type is passed because the paired device text is later searched for
    // "(Phone9,1)". A failed assertion leaves this helper only; the calling test continues.
    void pairPhone(const char* id, const char* name) {
        auto r = device.pairPhone({"--id", id, "--name", name, "--prop", "PQDevicePropertyProductType=Phone9,1"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The exit code is left to the caller to check.
    testsupport::Device::RunResult run(const std::string& program, const std::vector<std::string>& args) {
        return device.run(testsupport::builtProgram(program), args);
    }
    void startMonitor() {
        monitor_ = TQDSystemMonitor::create(connectivity::defaultEnvironment());
        monitor_->addObserver(recorder_);
        // Waits for the set-up event and then for the queues, so a test that clears the recorder
        // afterwards starts without leftovers of the first set-up.
        ASSERT_TRUE(runMainUntil([&] { return recorder_->count("setUp") == 1; })) << device.logs();
        settle();
    }
    // Until what the monitor queued has been delivered.
    void settle() {
        // Both counts must be zero in the same check: a finished operation can leave a
        // notification behind, so an idle operation queue alone is not enough.
        ASSERT_TRUE(runMainUntil([&] {
            return monitor_->operationQueue()->operationCount() == 0 &&
                   monitor_->notifyOperationQueue()->operationCount() == 0;
        }));
    }

    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    std::shared_ptr<TQDSystemMonitor> monitor_;
};

TEST_F(TQDSystemMonitorProcessTest, PairingAndASwitchOfTheActivePhoneComeFromTheRegistry) {
    startMonitor();
    EXPECT_EQ(monitor_->pairingID(), kPhoneA);
    EXPECT_TRUE(monitor_->tetherlinkServiceAvailable());
    EXPECT_NE(monitor_->pairedDeviceInformation().value_or("").find("(Phone9,1)"), std::string::npos);
    EXPECT_NE(monitor_->pairedDeviceInformation().value_or("").find("\"Anna's phone\""), std::string::npos);

    pairPhone(kPhoneB, "Ben's phone");
    // The second phone must be in the monitor's list, and its events delivered, before the
    // recorder is cleared. Otherwise a late "paired" could come ahead of "switch" and break the
    // check of the first event.
    ASSERT_TRUE(runMainUntil([&] { return monitor_->pairedDevicesPairingIDs().value_or(std::set<std::string>{}).size() == 2; }));
    settle();
    recorder_->clear();
    auto r = run("tools/phone/phone", {"switch", "--id", kPhoneB});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The recorder was cleared, so this single "setUp" belongs to the new phone and not to the
    // start of the monitor.
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("setUp") == 1; })) << device.logs();
    EXPECT_EQ(recorder_->count("switch"), 1u);
    EXPECT_EQ(recorder_->events().front(), "switch");
    EXPECT_EQ(monitor_->pairingID(), kPhoneB);
}

TEST_F(TQDSystemMonitorProcessTest, TheRegistrysBrokenAnswersFailTheSetUpUntilATriggerAndTheMonitorGoesOn) {
    LogCapture logs;
    // Applies to the logger as a whole, so it is switched back after the fault text has been
    // compared.
    platform::log::Logger::setShowPrivate(true);
    auto& registry = pq::PQPairedDeviceRegistry::sharedInstance();
    // Without this wait the monitor could find no active phone at all. It would then count as
    // unpaired and complete its set-up instead of failing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return registry.getActivePairedDevice() != nullptr; }));

    // The active phone missing from the list: five attempts, 10 s of sleeps shrunk a hundredfold.
    registry.setActiveDeviceMissingFromListForTesting(true);
    // Restores the clock from its destructor, because a failed ASSERT returns from the test before
    // the explicit reset below is reached.
    struct ScaleBack {
        ~ScaleBack() { platform::Clock::setScaleForTesting(1.0); }
    } scaleBack;
    // The sleeps between the five attempts last 1, 2, 3 and 4 seconds; scaled by 0.01, the 10
    // seconds become about 0.1.
    platform::Clock::setScaleForTesting(0.01);
    monitor_ = TQDSystemMonitor::create(connectivity::defaultEnvironment());
    monitor_->addObserver(recorder_);
    const std::string failed = "initial set up failed. Awaiting trigger to try set up again";
    ASSERT_TRUE(runMainUntil([&] { return logs.contains(failed); }));
    platform::Clock::setScaleForTesting(1.0);
    // One line for each attempt, but a single error line for the operation as a whole.
    EXPECT_EQ(logs.countStartingWith("getPairedDevices does not contain getActivePairedDevice due to "), 5u);
    EXPECT_EQ(logs.countStartingWith("error "), 1u);
    EXPECT_EQ(recorder_->count("setUp"), 0u);

    // Unpairing the phone is the trigger: set up, unpaired.
    registry.setActiveDeviceMissingFromListForTesting(false);
    // Already set for the later part. It does not disturb this step, where unpairing leaves no
    // active phone whose identifier could be missing.
    registry.setActiveDeviceWithoutPairingIDForTesting(true);
    ASSERT_EQ(run("tools/phone/phone", {"unpair", "--id", kPhoneA}).exitCode, 0);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("setUp") == 1; })) << device.logs();
    EXPECT_FALSE(monitor_->isPaired());

    // A phone whose pairing identifier the registry lost: the fault, a failed set-up, no retry.
    pairPhone(kPhoneA, "Anna's phone");
    // The capture still holds the first failure, so the second one brings the count to 2.
    ASSERT_TRUE(runMainUntil([&] { return logs.count(failed) == 2; })) << device.logs();
    EXPECT_TRUE(logs.contains("EXCEPTION: -[TQDRetrievePairedListOperation doWorkWithCompletionHandler:]: "
                              "pairingID cannot be nil.",
                              platform::log::kLevelFault));
    // Unchanged from the first part: a missing identifier ends the operation at once and does not
    // enter the retries for a mismatched list.
    EXPECT_EQ(logs.countStartingWith("getPairedDevices does not contain getActivePairedDevice due to "), 5u);
    EXPECT_FALSE(monitor_->tetherlinkServiceAvailable());

    // Mended, the next switch sets up with the new phone.
    registry.setActiveDeviceWithoutPairingIDForTesting(false);
    platform::log::Logger::setShowPrivate(false);
    pairPhone(kPhoneB, "Ben's phone");
    ASSERT_EQ(run("tools/phone/phone", {"switch", "--id", kPhoneB}).exitCode, 0);
    // The recorder was not cleared in this test, so the set-up after unpairing is the first and
    // this one is the second.
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("setUp") == 2; })) << device.logs();
    EXPECT_EQ(monitor_->pairingID(), kPhoneB);
}

TEST_F(TQDSystemMonitorProcessTest, InstalledAppsStatesAndUIStatesComeFromTheirServices) {
    startMonitor();
    // The app installed in SetUp supplies the companion, the extension and the data container
    // checked here.
    EXPECT_EQ(monitor_->LumoraApplicationsContainingWatchApp(), (std::set<std::string>{"com.example.phone"}));
    EXPECT_EQ(monitor_->extensionBundleIDForCompanionAppID(std::string("com.example.phone")), kExtension);
    auto container = monitor_->dataContainerURLForBundleID(kExtension);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->back(), '/');
    std::optional<std::string> watchApp;
    // The callback runs before the call returns, which is why a local can be captured by reference
    // and read on the next line.
    monitor_->watchAppBundleIDForCompanionAppBundleID(
        "com.example.phone", [&](const std::optional<std::string>& id, const std::optional<platform::Error>&) { watchApp = id; });
    EXPECT_EQ(watchApp, "com.example.watchapp");

    // A watch app without extension (version "1.0") does not count; a second one does, once
    // the install conduit says the apps changed.
    workspacectl::FixtureAppLayout older;
    older.id = "com.example.older";
    older.companion = "com.example.olderphone";
    older.withExtension = false;
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem(older, "older")})));
    workspacectl::FixtureAppLayout second;
    second.id = "com.example.second";
    second.companion = "com.example.secondphone";
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem(second, "second")})));
    // Cleared after both installs and before the post, so the one "apps" event awaited below is
    // counted from here.
    recorder_->clear();
    ASSERT_EQ(run("platform/notify/notifyctl", {"post", connectivity::FRYApplicationsUpdatedKernwellNotification}).exitCode, 0);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("apps") == 1; })) << device.logs();
    EXPECT_EQ(monitor_->LumoraApplicationsContainingWatchApp(),
              (std::set<std::string>{"com.example.phone", "com.example.secondphone"}));

    // Process states set by another process, for the watched bundle only.
    monitor_->startMonitoringBundleID(std::string(kExtension));
    // The unwatched bundle is set first. When the watched bundle's event has arrived, the other
    // has had its turn, and its count of 0 means something.
    ASSERT_EQ(run("platform/appstate/appstatectl", {"set", "com.example.unwatched", "1"}).exitCode, 0);
    ASSERT_EQ(run("platform/appstate/appstatectl", {"set", kExtension, "1"}).exitCode, 0);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count(std::string("state:") + kExtension) == 1; }));
    // State 1 means terminated, so the one change produces this event as well as the "state:"
    // event.
    EXPECT_EQ(recorder_->count(std::string("terminate:") + kExtension), 1u);
    EXPECT_EQ(recorder_->count("state:com.example.unwatched"), 0u);
    EXPECT_EQ(monitor_->applicationStateForBundleID(kExtension), 1u);
    EXPECT_EQ(monitor_->applicationStateForBundleID("com.example.unwatched"), 1u) << "asked of the platform";

    // UI states as the hosting service reports them.
    monitor_->addWatchAppBundleIDUIStateMonitoring("com.example.watchapp");
    const platform::Dictionary states{{"com.example.watchapp", platform::Dictionary{{"1", 1}}}};
    // Written before the notification is posted: the post carries only a name, and the states
    // themselves are in this file.
    writePlist(host(platform::workspace::kMXHostingStatePath), {{"UIStates", states}});
    ASSERT_EQ(run("platform/notify/notifyctl", {"post", platform::workspace::kMXHostingStateChanged}).exitCode, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Looks through all reports so far, since an earlier one may not mention this app.
        for (const auto& s : recorder_->uiStates())
            if (s.count("com.example.watchapp"))
                return true;
        return false;
    }));
}

} // namespace
} // namespace monitortest
