// The running grantd's retries of failed sending sessions, its saved pending state in the
// pairing's folder, its sync test hooks and its state record, with the simulated phone.
#include "consent/launch/PRVServiceDefinition.h"
#include "consent/sync/PRVDSyncSavedState.h"
#include "consent/sync/PRVDSyncUpdateAccessAction.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/statecapture/StateCapture.h"
#include "platform/tube/UnixSocket.h"
#include "tests/consent/GrantdSyncFixture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/Process.h"
#include "tests/support/TimeScale.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <span>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using grantd::PRVDSyncSavedState;
using platform::Dictionary;
using platform::Value;

using prvtest::kPhone;
using prvtest::kSyncService;

class GrantdSyncRetryProcessTest : public prvtest::GrantdSyncFixture {
protected:
    std::string program(const std::string& name) const {
        return testsupport::builtProgram("tests/consent/clients/" + name);
    }
    Dictionary ask(const std::string& client, const std::vector<std::string>& args) {
        return GrantdSyncFixture::ask(program(client), args);
    }
    // The hooks' settings live in the daemon's memory, so a connection is held open from the
    // start: a loaded machine must not let grantd go idle and forget them between two steps.
    void startGrantd() {
        ASSERT_EQ(ask("grantd_client_plain",
                      {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
                  (Dictionary{{"result", true}}));
        held = holdOpen();
        ASSERT_TRUE(held);
    }
    // Started with the pairing: nothing is owed yet.
    void startPaired() {
        pair();
        startGrantd();
        ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    }
    void testHook(std::vector<std::string> args) {
        args.insert(args.begin(), "function=PRVTestInternal");
        EXPECT_EQ(ask("grantd_client_manager", args), (Dictionary{{"result", true}}));
    }
    void syncSet(const std::string& target, std::optional<int> value = std::nullopt) {
        std::vector<std::string> args{"operation=SyncSet", "arg1=" + target};
        if (value)
            args.push_back("arg2=" + std::to_string(*value));
        testHook(args);
    }
    // A decision by entitlement, asked from an app bundle ("com.velbin.test.<name>"): one
    // pending delta change.
    void decide(const std::string& name = "grantd_client_entitled") {
        const std::string client = "grantd_client_entitled";
        const std::string bundle = device.hostPath("/Applications/" + name + ".app");
        fs::create_directories(bundle);
        fs::copy_file(program(client), bundle + "/" + client, fs::copy_options::overwrite_existing);
        Dictionary info{{"BQBundleIdentifier", "com.velbin.test." + name},
                        {"BQBundleExecutable", client}};
        ASSERT_TRUE(platform::writePropertyListFile(bundle + "/Info.plist", Value(info),
                                                    platform::PropertyListFormat::Xml, 0644)
                        .ok());
        auto result = device.run(bundle + "/" + client,
                                 {"function=PRVAccessRequest", "service=kPRVServiceReminders"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        ASSERT_TRUE(waitLogged("added pendingDeltaSyncChange: ", ++decisions)) << log();
    }
    size_t decisions = 0;
    // One session the phone starts once the watch asks for it, taking its changes and ending
    // it as `end` says.
    testsupport::Device::RunResult phoneSession(std::vector<std::string> end = {}) {
        std::vector<std::string> args{"sync",       "--id",           kPhone,         "--service",
                                      kSyncService, "--wait-request", "--watch-sends"};
        args.insert(args.end(), end.begin(), end.end());
        return device.run(testsupport::builtProgram("tools/phone/phone"), args);
    }
    testsupport::Device::RunResult failedSession() {
        return phoneSession({"--end", "failed", "--code", "2011"});
    }
    std::string savedFile() const { return PRVDSyncSavedState::pathInStorageRoot(storageRoot()); }
    platform::Result<PRVDSyncSavedState> saved() const {
        auto bytes = platform::readFile(savedFile());
        if (!bytes)
            return bytes.error();
        return PRVDSyncSavedState::decode(platform::Data(bytes->begin(), bytes->end()));
    }
    void writeConfig(const Dictionary& values) {
        const std::string path =
            device.hostPath("/private/var/mobile/Library/PRV/grantd_sync_config.plist");
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(path, Value(values),
                                                    platform::PropertyListFormat::Xml, 0644)
                        .ok());
    }
    // SIGTERM, which saves the pending state on the way out.
    void stopGrantd() {
        const pid_t pid = device.servicePid(grantd::kPRVServiceLabel);
        if (pid <= 0)
            return; // already gone idle
        ::kill(pid, SIGTERM);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return device.servicePid(grantd::kPRVServiceLabel) != pid; },
            std::chrono::seconds(20)));
    }
};

// Six failed sessions in a row with the defaults: five retries, each scheduled 60 s after its
// failure (each phone session's link also brings the phone into proximity, which asks at
// once); the sixth saves every change and stops. A later session that completes removes the
// file and sets the count back.
TEST_F(GrantdSyncRetryProcessTest, SixFailuresRetryFiveTimesThenSaveThePendingChanges) {
    startPaired();
    decide();
    for (int n = 1; n <= 6; ++n) {
        auto r = failedSession();
        ASSERT_EQ(r.exitCode, 0) << n << r.err << log();
        ASSERT_TRUE(waitLogged("retryCount: " + std::to_string(n))) << n << log();
    }
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Max Retry Count Reached")) << log();
    EXPECT_EQ(times("Will retry sync in 60 seconds with retry-block: "), 5u) << log();
    EXPECT_TRUE(
        logged("Reached maximum retry count (5); 5 retry syncs failed; saving state to disk."))
        << log();
    ASSERT_TRUE(waitLogged("RetryMaxReached")) << log();
    EXPECT_TRUE(logged("_release_transaction...")) << log();
    EXPECT_EQ(times("RetryMaxReached"), 1u) << log();
    EXPECT_TRUE(logged("Wrote sync state to: ")) << log();
    auto state = saved();
    ASSERT_TRUE(state.ok()) << state.error().description();
    ASSERT_EQ(state->kind(), PRVDSyncSavedState::Kind::Delta);
    ASSERT_EQ(state->changes().size(), 1u);
    EXPECT_EQ(
        state->changes()[0]->objectIdentifier(),
        "PRVDSyncUpdateAccessAction-kPRVServiceReminders-com.velbin.test.grantd_client_entitled");

    // The phone comes near: the pending sync is asked for at once, and this time it completes.
    syncSet("inProximity");
    EXPECT_TRUE(logged("Paired device is now in proxmity: requesting sync of pending state."))
        << log();
    auto r = phoneSession();
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Completed Delta Sync")) << log();
    EXPECT_TRUE(waitLogged("Removed sync state file: ")) << log();
    EXPECT_FALSE(fs::exists(savedFile()));
    EXPECT_TRUE(logged("_retrySyncReset: retryCount: 0")) << log();
    syncSet("outProximity");
    EXPECT_TRUE(logged("Paired device is now out of proxmity: nothing to do.")) << log();
}

// The phone cancels a sending session while no client is connected: the retry, 60 s later,
// comes after the 30 s idle time and still reaches the phone. As shipped grantd never ends for
// being idle; with the idle exit turned on, the scheduled retry's transaction keeps it.
class GrantdSyncIdleProcessTest : public GrantdSyncRetryProcessTest,
                                  public ::testing::WithParamInterface<bool> {
protected:
    GrantdSyncIdleProcessTest() {
        if (GetParam())
            grantdChanges["ExitWhenIdle"] = true;
    }
};

TEST_P(GrantdSyncIdleProcessTest, ARetryAfterACancelledSessionOutlivesTheIdleTime) {
    pair();
    ASSERT_EQ(
        ask("grantd_client_plain", {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
        (Dictionary{{"result", true}}));
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    const pid_t pid = device.servicePid(grantd::kPRVServiceLabel);
    decide();
    ASSERT_NO_FATAL_FAILURE(linkPhone());
    ASSERT_TRUE(step(
        {{"kz", "start"}, {"session", "watch-sends"}, {"reset", false}, {"watchSends", true}}));
    takeUntilDone();
    ASSERT_TRUE(step({{"kz", "end"}, {"session", "watch-sends"}, {"state", "cancelled"}}));
    ASSERT_TRUE(waitLogged("Will retry sync in 60 seconds")) << log();
    link.reset();
    ASSERT_TRUE(waitLogged("Running retry-block(")) << log();
    EXPECT_EQ(device.servicePid(grantd::kPRVServiceLabel), pid) << log();
    auto r = phoneSession();
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    EXPECT_NE(r.out.find("com.velbin.test.grantd_client_entitled"), std::string::npos) << r.out;
    EXPECT_TRUE(waitLogged("Send-Sync Session did finish: Completed Delta Sync")) << log();
}

INSTANTIATE_TEST_SUITE_P(AsShippedAndWithIdleExit, GrantdSyncIdleProcessTest, ::testing::Bool());

// Decisions while the phone is away, then kill -9: what the watch owes the phone is on disk
// already, the restart loads it, and the phone, back, gets every decision once.
TEST_F(GrantdSyncRetryProcessTest, WhatThePhoneIsOwedSurvivesAKill) {
    startPaired();
    const std::vector<std::string> names{"first", "second", "third"};
    for (const auto& name : names)
        ASSERT_NO_FATAL_FAILURE(decide(name));
    const pid_t pid = device.servicePid(grantd::kPRVServiceLabel);
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return device.servicePid(grantd::kPRVServiceLabel) != pid; },
                               std::chrono::seconds(20)));
    startGrantd();
    ASSERT_TRUE(waitLogged("Unarchived 3 delta changes: ")) << log();
    auto r = phoneSession();
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string id =
            "<string>PRVDSyncUpdateAccessAction-kPRVServiceReminders-com.velbin.test." + name;
        size_t sent = 0;
        for (size_t at = r.out.find(id); at != std::string::npos; at = r.out.find(id, at + 1))
            ++sent;
        EXPECT_EQ(sent, 1u) << r.out;
    }
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Completed Delta Sync")) << log();
    EXPECT_FALSE(fs::exists(savedFile()));
}

// Each kind of failed session has its own line, told apart in order; every kind is retried
// the same way. A clean end logs how many changes the phone took.
TEST_F(GrantdSyncRetryProcessTest, FailedSessionsAreLoggedByTheirKind) {
    startPaired();
    decide();
    // The timeouts name "HOP" or "KZErrorDomain" in a private argument.
    struct Case {
        const char* domain;
        const char* code;
        const char* logged;
        size_t lines;
    };
    const Case cases[] = {
        {"com.velbin.hopwire.error", "23", " timeout error", 1},
        {"KZErrorDomain", "2007", " timeout error", 2},
        {"KZErrorDomain", "2023", " with KZErrorLostCollisionTest error.", 1},
        {"com.velbin.grantd.PRVDSyncControllerErrorDomain", "5",
         " with PRVDSyncErrorCodeSyncNeedToRetrySync error.", 1},
        {"KZErrorDomain", "2011", " with error: Error Domain=KZErrorDomain Code=2011", 1},
    };
    auto endLines = [&](const std::string& kind) {
        std::istringstream all(log());
        size_t n = 0;
        for (std::string line; std::getline(all, line);)
            n += line.find("KZService sessionEnded:") != std::string::npos &&
                 line.find(kind) != std::string::npos;
        return n;
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        auto r = phoneSession({"--end", "failed", "--domain", c.domain, "--code", c.code});
        ASSERT_EQ(r.exitCode, 0) << r.err << log();
        ASSERT_TRUE(waitLogged("retryCount: " + std::to_string(++n))) << log();
        EXPECT_EQ(endLines(c.logged), c.lines) << log();
    }
    EXPECT_EQ(endLines(""), 5u) << log();
    auto r = phoneSession();
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    EXPECT_TRUE(waitLogged("; successfullySynced: 1 changes")) << log();
}

// "maxRetry" alone sets the limit; "retryInterval" is not the file's spelling and changes
// nothing.
TEST_F(GrantdSyncRetryProcessTest, TheConfigFileSetsTheLimitUnderItsOwnSpelling) {
    writeConfig({{"maxRetry", uint64_t(2)}, {"retryInterval", uint64_t(1)}});
    startPaired();
    EXPECT_TRUE(logged("SyncEngine init: Using config file values: maxRetryCount: 2, "
                       "retryIntervalSecs: 60, sessionPerMessageTimeoutSecs: 300, "
                       "eventRetryIntervalSecs 60"))
        << log();
    decide();
    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(failedSession().exitCode, 0) << n << log();
        // Away from the phone, the retry block itself asks again once its interval is over.
        if (n < 3) {
            ASSERT_TRUE(waitLogged("Running retry-block(", n)) << n << log();
        }
    }
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Max Retry Count Reached")) << log();
    EXPECT_EQ(times("Will retry sync in 60 seconds"), 2u) << log();
}

// Config values that are not numbers are dropped; the others still count.
TEST_F(GrantdSyncRetryProcessTest, ConfigValuesThatAreNotNumbersKeepTheirDefaults) {
    writeConfig({{"maxRetry", "two"}, {"messageTimeout", uint64_t(30)}});
    startPaired();
    EXPECT_TRUE(logged("ignoring config value for maxRetry: not a number")) << log();
    EXPECT_TRUE(logged("Using config file values: maxRetryCount: 5, retryIntervalSecs: 60, "
                       "sessionPerMessageTimeoutSecs: 30"))
        << log();
}

// The set hook matches by the target's own length: "retryIntervalX" sets the interval,
// "retry" matches nothing, and "maxRetry" without a value sets the limit to 0, so that the
// next failure is not retried at all.
TEST_F(GrantdSyncRetryProcessTest, SyncSetMatchesTargetsByPrefix) {
    startPaired();
    syncSet("retryIntervalX", 5);
    EXPECT_TRUE(logged("Setting retryIntervalSecs to 5")) << log();
    syncSet("retry", 7);
    EXPECT_TRUE(logged("testSyncSet unsupported target: ")) << log();
    syncSet("messageTimeout", 9);
    EXPECT_TRUE(logged("Setting sessionPerMessageTimeoutSecs to 9")) << log();
    syncSet("maxRetry");
    EXPECT_TRUE(logged("Setting maxRetryCount to 0")) << log();
    testHook({"operation=SyncSet"});
    EXPECT_EQ(times("testSyncSet unsupported target: "), 2u) << log();
    decide();
    ASSERT_EQ(failedSession().exitCode, 0) << log();
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Max Retry Count Reached")) << log();
    EXPECT_FALSE(logged("Will retry sync in")) << log();
    EXPECT_TRUE(logged("Reached maximum retry count (0); 0 retry syncs failed")) << log();
}

// "testMaxRetry": the next session is called off at its first hand-over with code 6, its
// cancellation reaches the limit at once and the change is saved.
TEST_F(GrantdSyncRetryProcessTest, TestMaxRetryCancelsTheNextSessionAndSaves) {
    startPaired();
    syncSet("testMaxRetry");
    EXPECT_TRUE(logged("Setting one-shot retryTestMaxRetry")) << log();
    decide();
    auto r = phoneSession();
    EXPECT_NE(r.exitCode, 0) << r.out;
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Max Retry Count Reached")) << log();
    ASSERT_TRUE(waitLogged("Wrote sync state to: ")) << log();
    EXPECT_TRUE(logged("because we are testing maxRetry handling.")) << log();
    EXPECT_TRUE(logged("was unexpectedly cancelled. Will retry.")) << log();
    EXPECT_TRUE(logged("Send-Sync Session did finish: Session Cancelled")) << log();
    auto state = saved();
    ASSERT_TRUE(state.ok()) << state.error().description() << log();
    EXPECT_EQ(state->kind(), PRVDSyncSavedState::Kind::Delta);
    EXPECT_EQ(state->changes().size(), 1u);
}

// Memory pressure saves the pending changes; a second one before the event retry is skipped;
// the event retry loads the file again and asks for a delta sync. The changes still in memory
// stay, so each is then listed twice.
TEST_F(GrantdSyncRetryProcessTest, MemoryPressureSavesAndTheEventRetryAsksAgain) {
    // Long enough (scaled) for the second event to come before the retry.
    writeConfig({{"eventRetryInverval", uint64_t(500)}});
    startPaired();
    syncSet("maxRetry");
    decide();
    ASSERT_EQ(failedSession().exitCode, 0) << log();
    ASSERT_TRUE(waitLogged("Wrote sync state to: ")) << log();
    fs::remove(savedFile());
    testHook({"operation=SyncMemoryPressureCritical"});
    testHook({"operation=SyncMemoryPressureCritical"});
    ASSERT_TRUE(waitLogged("EventRetry for MemoryPressureCritical: requesting a DeltaSync."))
        << log();
    EXPECT_EQ(times("handling MemoryPressureCritical..."), 1u) << log();
    EXPECT_EQ(times("skipping MemoryPressureCritical..."), 1u) << log();
    EXPECT_TRUE(logged("Unarchived 1 delta changes: ")) << log();
    auto r = phoneSession();
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    EXPECT_TRUE(waitLogged("enqueuing 2 changes.")) << log();
}

// A reset session from the phone while a retry is scheduled is refused with code 5, and the
// pending sync is asked for at once. The phone stays on one link, so proximity does not ask
// first.
TEST_F(GrantdSyncRetryProcessTest, AResetFromThePhoneDuringARetryIsRefusedAndThePendingSyncAsked) {
    startPaired();
    syncSet("retryInterval", 100000);
    ASSERT_NO_FATAL_FAILURE(linkPhone());
    decide();
    ASSERT_TRUE(step(
        {{"kz", "start"}, {"session", "watch-sends"}, {"reset", false}, {"watchSends", true}}));
    // The phone takes the change, then ends the session as failed.
    takeUntilDone();
    ASSERT_TRUE(step({{"kz", "end"},
                      {"session", "watch-sends"},
                      {"state", "failed"},
                      {"domain", "KZErrorDomain"},
                      {"code", int64_t(2011)}}));
    ASSERT_TRUE(waitLogged("Will retry sync in 100000 seconds")) << log();
    const size_t asked = times("Retry sync for pending state: requesting 'Delta' sync");
    ASSERT_TRUE(step(
        {{"kz", "start"}, {"session", "phone-reset"}, {"reset", true}, {"watchSends", false}}));
    ASSERT_TRUE(waitLogged("Rejecting new KZSession:phone-reset ResetSync because we have existing "
                           "retry state"))
        << log();
    EXPECT_TRUE(waitLogged("Retry sync for pending state: requesting 'Delta' sync", asked + 1))
        << log();
    EXPECT_FALSE(logged("resetDataStoreForSyncSession")) << log();
}

// The pending state written while a sending session runs: the changes the session holds are
// put back and saved, and the session, marked to be called off, ends as cancelled by us,
// without a retry.
TEST_F(GrantdSyncRetryProcessTest, AWriteDuringASendingSessionSavesItsChangesAndCallsItOff) {
    // The event retry, which would load and remove the file, comes after the test.
    writeConfig({{"eventRetryInverval", uint64_t(100000)}});
    startPaired();
    ASSERT_NO_FATAL_FAILURE(linkPhone());
    syncSet("maxRetry");
    decide("first");
    decide("second");
    ASSERT_TRUE(step(
        {{"kz", "start"}, {"session", "watch-sends"}, {"reset", false}, {"watchSends", true}}));
    takeUntilDone();
    // Both changes handed over, the session not yet ended: memory pressure writes the state.
    testHook({"operation=SyncMemoryPressureCritical"});
    ASSERT_TRUE(waitLogged("Wrote sync state to: ")) << log();
    EXPECT_TRUE(logged("Adding 2 pending sync changes to archive.")) << log();
    auto state = saved();
    ASSERT_TRUE(state.ok()) << state.error().description();
    ASSERT_EQ(state->kind(), PRVDSyncSavedState::Kind::Delta);
    ASSERT_EQ(state->changes().size(), 2u);
    const std::string prefix = "PRVDSyncUpdateAccessAction-";
    EXPECT_EQ(state->changes()[0]->objectIdentifier(),
              prefix + "kPRVServiceReminders-com.velbin.test.first");
    EXPECT_EQ(state->changes()[1]->objectIdentifier(),
              prefix + "kPRVServiceReminders-com.velbin.test.second");
    ASSERT_TRUE(step({{"kz", "end"}, {"session", "watch-sends"}, {"state", "cancelled"}}));
    ASSERT_TRUE(waitLogged("KZSession:watch-sends was cancelled by us.")) << log();
    EXPECT_FALSE(logged("_retrySyncSession(")) << log();
}

// What a start finds in the pairing's folder: each usable file is loaded and removed; a file
// that cannot be decoded stays.
TEST_F(GrantdSyncRetryProcessTest, AStartWithThePairingLoadsTheSavedState) {
    pair();
    fs::create_directories(storageRoot());
    auto write = [&](const platform::Data& data) {
        ASSERT_TRUE(platform::writeFileAtomically(
                        savedFile(),
                        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))
                        .ok());
    };
    write(platform::Data{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'});
    startGrantd();
    ASSERT_TRUE(waitLogged("Failed to unarchive data in: ")) << log();
    EXPECT_TRUE(fs::exists(savedFile()));

    // A delta without its changes: logged and removed, nothing owed.
    stopGrantd();
    auto deltaOnly = platform::archiver::JXKeyedArchiver::archivedDataWithRootObject(
        platform::archiver::ArchivedObject::Entries{{"SyncType", Value("Delta")}});
    ASSERT_TRUE(deltaOnly.ok());
    write(*deltaOnly);
    startGrantd();
    ASSERT_TRUE(waitLogged("Delta sync archive is missing changes in: ")) << log();
    EXPECT_TRUE(waitLogged("Removed sync state file: ")) << log();
    EXPECT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync", 2)) << log();

    stopGrantd();
    write(PRVDSyncSavedState::encode(grantd::PRVDSyncType::Reset, {}));
    startGrantd();
    ASSERT_TRUE(waitLogged("Unarchived reset sync.")) << log();
    EXPECT_TRUE(waitLogged("postPairingContinuation: requesting a ResetSync.")) << log();
    EXPECT_TRUE(waitLogged("Requesting a ResetSync")) << log();
    EXPECT_TRUE(waitLogged("Removed sync state file: ", 2)) << log();

    auto action = std::make_shared<grantd::PRVDSyncUpdateAccessAction>(
        "kPRVServiceCamera", std::nullopt, "com.velbin.test.saved", 0);
    action->setUpdateAccessActionStatus(2);
    action->setSyncChangeType(2);
    stopGrantd();
    write(PRVDSyncSavedState::encode(grantd::PRVDSyncType::Delta, {action}));
    startGrantd();
    ASSERT_TRUE(waitLogged("Unarchived 1 delta changes: ")) << log();
    EXPECT_TRUE(waitLogged("postPairingContinuation: requesting a DeltaSync.")) << log();
    auto r = phoneSession();
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    EXPECT_NE(r.out.find("com.velbin.test.saved"), std::string::npos) << r.out;
    EXPECT_TRUE(waitLogged("Send-Sync Session did finish: Completed Delta Sync")) << log();
    EXPECT_FALSE(fs::exists(savedFile()));
}

// The state record: title at byte 136 with the capture's reason, the status text as a binary
// property list at byte 200. Locked since boot, the controller has no service and no pairing.
TEST_F(GrantdSyncRetryProcessTest, TheStateRecordCarriesTheStatusText) {
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(true, true).ok());
    startGrantd();
    ASSERT_TRUE(waitLogged("SyncEngine init: Device locked; waiting for unlock...")) << log();
    const pid_t pid = device.servicePid(grantd::kPRVServiceLabel);
    const std::string record =
        device.hostPath(std::string(platform::statecapture::kStateCaptureDirectory) + "/grantd-" +
                        std::to_string(pid) + ".state");
    struct Case {
        platform::statecapture::StateCaptureReason reason;
        const char* title;
    };
    for (Case c : {Case{platform::statecapture::StateCaptureReason::Request,
                        "grantd Sync State (why: Request)"},
                   Case{platform::statecapture::StateCaptureReason::Error,
                        "grantd Sync State (why: Error)"}}) {
        fs::remove(record);
        ASSERT_TRUE(platform::statecapture::StateCapture::requestCapture(c.reason));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return fs::exists(record); }, std::chrono::seconds(20)))
            << record;
        auto bytes = platform::readFile(record);
        ASSERT_TRUE(bytes.ok());
        ASSERT_GT(bytes->size(), 200u);
        EXPECT_EQ(std::string(bytes->data() + 136), c.title);
        EXPECT_EQ(bytes->substr(200, 6), "bplist");
        auto text = platform::readBinaryPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(bytes->data() + 200), bytes->size() - 200));
        ASSERT_TRUE(text.ok() && text->isString());
        EXPECT_EQ(
            text->asString(),
            "Sync Status:\n"
            "  syncing enabled: No\n"
            "  paired storage root <not paired>\n"
            "  proximity: Not\n"
            "  pendingSync -- type: None, number of pendingDeltaSyncChanges: 0, batching: No\n"
            "  session -- currentSession: <None>, sessionSyncChanges.count: 0, "
            "sessionPendingConfirmationSyncChanges.count:  0, per-message timeout 300 secs.\n"
            "  session -- ShouldCancelWhenActive: No\n"
            "  retry -- current count: 0, max count: 5, interval: 60 secs, retryBlock: 0x0\n"
            "  transaction -- None\n");
    }
    testHook({"operation=SyncStatus"});
    EXPECT_TRUE(waitLogged("Generating Sync Status state dump.")) << log();
    EXPECT_TRUE(waitLogged("  retry -- current count: 0, max count: 5")) << log();
}

} // namespace
