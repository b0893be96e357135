// The running grantd's sync controller: it waits for the first unlock, follows the active
// pairing through hopd, and asks the phone for a session once a decision is to be sent.
#include "consent/launch/PRVServiceDefinition.h"
#include "consent/sync/PRVDSyncChangeCoding.h"
#include "consent/sync/PRVDSyncUpdateAccessAction.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/kz/KZConstants.h"
#include "platform/notify/Notify.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/termination/TerminateWithReason.h"
#include "platform/tube/UnixSocket.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "tests/consent/GrantdSyncFixture.h"
#include "tests/consent/PRVDatabaseFile.h"
#include "tests/consent/WorkspaceStoreFile.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TimeScale.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneConsent.h"
#include "tools/phone/PhoneLink.h"
#include "workspace/launch/WSServiceDefinition.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <span>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

using prvtest::kPhone;
using prvtest::kSyncService;

class GrantdSyncProcessTest : public prvtest::GrantdSyncFixture {
protected:
    explicit GrantdSyncProcessTest(bool restored = true,
                                   double timeScale = testsupport::kTestTimeScale)
        : GrantdSyncFixture(restored, timeScale) {}

    // The built client, copied into an app bundle of its own: "com.velbin.test.<client>".
    std::string app(const std::string& client, const std::string& name = {}) {
        const std::string bundle =
            device.hostPath("/Applications/" + (name.empty() ? client : name) + ".app");
        fs::create_directories(bundle);
        fs::copy_file(testsupport::builtProgram("tests/consent/clients/" + client),
                      bundle + "/" + client, fs::copy_options::overwrite_existing);
        Dictionary info{{"BQBundleIdentifier", "com.velbin.test." + (name.empty() ? client : name)},
                        {"BQBundleExecutable", client}};
        EXPECT_TRUE(platform::writePropertyListFile(bundle + "/Info.plist", Value(info),
                                                    platform::PropertyListFormat::Xml, 0644)
                        .ok());
        return bundle + "/" + client;
    }
    // grantd starts on its first request.
    void startGrantd() {
        ASSERT_EQ(ask(testsupport::builtProgram("tests/consent/clients/grantd_client_plain"),
                      {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
                  (Dictionary{{"result", true}}));
    }
    // One session the phone starts once the watch asks for it, taking the watch's changes.
    std::future<testsupport::Device::RunResult> phoneSession(std::vector<std::string> more = {}) {
        std::vector<std::string> args{"sync",       "--id",           kPhone,         "--service",
                                      kSyncService, "--wait-request", "--watch-sends"};
        args.insert(args.end(), more.begin(), more.end());
        return std::async(std::launch::async, [this, args] {
            return device.run(testsupport::builtProgram("tools/phone/phone"), args);
        });
    }
    // The change steps the phone printed.
    static std::vector<Dictionary> changesPrinted(const std::string& out) {
        std::vector<Dictionary> changes;
        const std::string end = "</plist>";
        size_t start = 0;
        for (size_t at; (at = out.find(end, start)) != std::string::npos; start = at + end.size()) {
            std::string doc = out.substr(start, at + end.size() - start);
            doc.erase(0, doc.find('<'));
            auto v = platform::readXmlPropertyList(
                std::span(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
            if (!v.ok() || !v->isDictionary())
                continue;
            const Value* payload = v->find("payload");
            if (payload && payload->isDictionary() &&
                platform::getOr<std::string>(payload->asDictionary(), "kz", {}) == "change")
                changes.push_back(payload->asDictionary());
        }
        return changes;
    }
    static std::shared_ptr<grantd::PRVDSyncUpdateAccessAction> decoded(const Dictionary& change) {
        auto data = platform::getOr<platform::Data>(change, "data", {});
        return std::dynamic_pointer_cast<grantd::PRVDSyncUpdateAccessAction>(
            grantd::PRVDSyncChangeCoding::changeFromData(
                data, platform::kz::KZChangeType(platform::getOr<int64_t>(change, "type", 0))));
    }
    void decide(const std::string& program) {
        EXPECT_EQ(ask(program, {"function=PRVAccessRequest", "service=kPRVServiceReminders"}),
                  (Dictionary{{"result", true}}));
    }
};

class GrantdSyncWithoutKeyStoreProcessTest : public GrantdSyncProcessTest {
protected:
    GrantdSyncWithoutKeyStoreProcessTest() : GrantdSyncProcessTest(false) {}
};

// No system bag: the key store cannot tell, and no service is made in this run.
TEST_F(GrantdSyncWithoutKeyStoreProcessTest, AnUnknownLockStateNeverStartsTheService) {
    pair();
    startGrantd();
    ASSERT_TRUE(waitLogged("SyncEngine init: QLVDeviceUnlockedSinceBoot() returns: -1 !!"))
        << log();
    EXPECT_TRUE(logged("SyncEngine init: deviceUnlocked: <private>, unlockStatus: -1")) << log();
    ::notify_post("com.velbin.mobile.lockvaultd.lock_status");
    startGrantd();
    EXPECT_FALSE(logged("SyncEngine init after device unlock")) << log();
    EXPECT_FALSE(logged("Enabling syncing")) << log();
}

TEST_F(GrantdSyncProcessTest, LockedSinceBootWaitsForTheFirstUnlockThenRunsOnce) {
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(true, true).ok());
    startGrantd();
    ASSERT_TRUE(waitLogged("SyncEngine init: Device locked; waiting for unlock...")) << log();
    EXPECT_TRUE(waitLogged("SyncEngine init: deviceUnlocked: <private>, unlockStatus: 0")) << log();
    // A lock status that still answers 0 changes nothing.
    ::notify_post("com.velbin.mobile.lockvaultd.lock_status");
    startGrantd();
    EXPECT_FALSE(logged("SyncEngine init after device unlock")) << log();

    ASSERT_TRUE(platform::simkernel::setDeviceLocked(false).ok());
    ASSERT_TRUE(waitLogged("SyncEngine init: Device became unlocked, continuing with "
                           "_initializeSyncEngineAfterDeviceUnlock."))
        << log();
    ASSERT_TRUE(waitLogged("SyncEngine is initialized; waiting on a device pairing")) << log();
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(true).ok());
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(false).ok());
    startGrantd();
    EXPECT_EQ(times("SyncEngine init after device unlock: isMaster: <private>"), 1u) << log();
}

// An active pairing at start-up: syncing on, the storage root made, nothing owed yet.
TEST_F(GrantdSyncProcessTest, AnActivePairingEnablesSyncingWithNothingToSync) {
    pair();
    startGrantd();
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    EXPECT_TRUE(logged("Returning to a previous device: ")) << log();
    EXPECT_TRUE(logged("Enabling syncing; isMaster: ")) << log();
    EXPECT_TRUE(logged("Resumed KZService")) << log();
    struct stat st {};
    ASSERT_EQ(::stat(storageRoot().c_str(), &st), 0) << log();
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A decision made while syncing is on becomes a pending delta change, and the phone is asked
// for a session on the consent channel.
TEST_F(GrantdSyncProcessTest, ADecisionAsksThePhoneForADeltaSession) {
    pair();
    startGrantd();
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    ASSERT_NO_FATAL_FAILURE(linkPhone());

    auto reply = ask(app("grantd_client_entitled"),
                     {"function=PRVAccessRequest", "service=kPRVServiceReminders"});
    EXPECT_EQ(reply, (Dictionary{{"result", true}}));
    ASSERT_TRUE(waitLogged("added pendingDeltaSyncChange: ")) << log();
    std::optional<phone::LinkSend> request;
    for (auto send = link->nextSend(); send; send = link->nextSend()) {
        if (send->service == kSyncService && send->payload.isDictionary() &&
            send->payload.asDictionary().count(platform::kz::kKZStepKey)) {
            request = send;
            break;
        }
    }
    ASSERT_TRUE(request) << log();
    EXPECT_EQ(request->payload,
              Value(Dictionary{{platform::kz::kKZStepKey, platform::kz::kKZStepRequest},
                               {"reset", false}}));
}

// The phone gets the decision as one archived update in a delta session, and the session's
// end completes the delta sync.
TEST_F(GrantdSyncProcessTest, ADecisionReachesThePhoneAsOneArchiveInADeltaSession) {
    pair();
    startGrantd();
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    auto phoneSide = phoneSession();
    decide(app("grantd_client_entitled"));
    auto r = phoneSide.get();
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    auto changes = changesPrinted(r.out);
    ASSERT_EQ(changes.size(), 1u) << r.out;
    // A grant by entitlement is sent as a change (update type 1), an update on the link.
    EXPECT_EQ(platform::getOr<int64_t>(changes[0], "type", 0), 2);
    auto action = decoded(changes[0]);
    ASSERT_TRUE(action) << r.out;
    EXPECT_EQ(action->serviceIdentifier(), "kPRVServiceReminders");
    EXPECT_EQ(action->slaveClientIdentifier(),
              std::optional<std::string>("com.velbin.test.grantd_client_entitled"));
    EXPECT_EQ(action->clientType(), 0);
    EXPECT_EQ(action->updateAccessActionStatus(), 2u);
    EXPECT_EQ(action->versionNumber(), 2);
    EXPECT_TRUE(waitLogged("Send-Sync Session did finish: Completed Delta Sync, error: ")) << log();
}

// The phone refuses the third of three changes: the watch's next hand-over in the same
// session carries only the third again.
TEST_F(GrantdSyncProcessTest, ARefusedChangeIsAllTheNextHandOverCarries) {
    pair();
    startGrantd();
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    for (const char* name : {"first", "second", "third"})
        decide(app("grantd_client_entitled", name));
    ASSERT_TRUE(testsupport::waitUntil([&] { return times("added pendingDeltaSyncChange: ") == 3; },
                                       std::chrono::seconds(20)))
        << log();
    auto r = device.run(
        testsupport::builtProgram("tools/phone/phone"),
        {"sync", "--id", kPhone, "--service", kSyncService, "--watch-sends", "--refuse", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    std::vector<std::string> ids;
    for (const auto& change : changesPrinted(r.out))
        ids.push_back(platform::getOr<std::string>(change, "objectIdentifier", {}));
    const std::string prefix = "PRVDSyncUpdateAccessAction-kPRVServiceReminders-com.velbin.test.";
    EXPECT_EQ(ids, (std::vector<std::string>{prefix + "first", prefix + "second", prefix + "third",
                                             prefix + "third"}));
    EXPECT_TRUE(logged("enqueuing 3 changes.")) << log();
    EXPECT_TRUE(logged("unable to enqueue a change; have 1 left")) << log();
    EXPECT_TRUE(logged("enqueuing 1 changes.")) << log();
    EXPECT_TRUE(waitLogged("Send-Sync Session did finish: Completed Delta Sync, error: ")) << log();
}

// The phone ends a session as failed after taking a change: that change goes back to the
// pending list and the retry's session carries it.
TEST_F(GrantdSyncProcessTest, AFailedSessionsChangesGoBackToThePendingList) {
    pair();
    startGrantd();
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    decide(app("grantd_client_entitled"));
    ASSERT_TRUE(waitLogged("added pendingDeltaSyncChange: ")) << log();
    auto failed = device.run(testsupport::builtProgram("tools/phone/phone"),
                             {"sync", "--id", kPhone, "--service", kSyncService, "--watch-sends",
                              "--end", "failed", "--code", "2011"});
    EXPECT_EQ(changesPrinted(failed.out).size(), 1u) << failed.out << failed.err;
    ASSERT_TRUE(waitLogged("Will retry sync in 60 seconds with retry-block: 0")) << log();

    auto again = device.run(
        testsupport::builtProgram("tools/phone/phone"),
        {"sync", "--id", kPhone, "--service", kSyncService, "--wait-request", "--watch-sends"});
    ASSERT_EQ(again.exitCode, 0) << again.err << log();
    EXPECT_EQ(changesPrinted(again.out).size(), 1u) << again.out;
    EXPECT_TRUE(waitLogged("Send-Sync Session did finish: Completed Delta Sync, error: ")) << log();
}

// A sending reset is the phone's part: the watch refuses it with code 4.
TEST_F(GrantdSyncProcessTest, ASendingResetOnTheWatchIsRefused) {
    pair();
    startGrantd();
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    auto r =
        device.run(testsupport::builtProgram("tools/phone/phone"),
                   {"sync", "--id", kPhone, "--service", kSyncService, "--watch-sends", "--reset"});
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_TRUE(waitLogged("because a Sending ResetSync is requested on slave.")) << log();
}

// A switch to another phone unpairs the first (the service suspended) and pairs the second,
// whose storage root is made and whose syncing is enabled again.
TEST_F(GrantdSyncProcessTest, ASwitchToAnotherPhoneUnpairsThenPairsIt) {
    constexpr const char* kOther = "0B9E4C1A-7D22-4F6B-8E51-2C3D4A5B6C7D";
    pair();
    startGrantd();
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    auto paired = device.pairPhone({"--id", kOther, "--name", "Other"});
    ASSERT_EQ(paired.exitCode, 0) << paired.err;
    auto r = device.run(testsupport::builtProgram("tools/phone/phone"),
                        {"switch", "--id", kOther, "--to", kOther});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(waitLogged("did pair to new device: ")) << log();
    EXPECT_TRUE(logged("Disabling syncing")) << log();
    // The pairing is logged before its continuation enables syncing again.
    EXPECT_TRUE(waitLogged("Enabling syncing; isMaster: ", 2)) << log();
    EXPECT_EQ(times("Enabling syncing; isMaster: "), 2u) << log();
    const std::string root = device.hostPath(std::string(platform::hop::kHOPPairingStoreDirectory) +
                                             "/" + kOther + "/com.velbin.grantd");
    EXPECT_TRUE(fs::is_directory(root)) << log();
}

} // namespace

namespace {

// The phone's own sessions: the watch applies the updates, overrides and reset syncs it sends.
class GrantdSyncReceiveProcessTest : public GrantdSyncProcessTest {
protected:
    using GrantdSyncProcessTest::GrantdSyncProcessTest;
    std::string dbFile() const { return device.hostPath("/private/var/mobile/Library/PRV/PRV.db"); }
    int64_t count(const std::string& sql) const { return prvtest::countIn(dbFile(), sql); }
    void exec(const std::string& sql) const { prvtest::execIn(dbFile(), sql); }
    // allowed of the pair's row, or -1 without one.
    int64_t allowed(const std::string& service, const std::string& client) const {
        const std::string where =
            " FROM access WHERE service = '" + service + "' AND client = '" + client + "'";
        return count("SELECT count(*)" + where) == 0 ? -1 : count("SELECT allowed" + where);
    }
    int64_t overrides(const std::string& service) const {
        return count("SELECT count(*) FROM access_overrides WHERE service = '" + service + "'");
    }
    // With a connection held, so that a loaded machine does not see grantd go idle between
    // two sessions of a test.
    void syncing(bool hold = true) {
        pair();
        startGrantd();
        if (hold) {
            held = holdOpen();
            ASSERT_TRUE(held);
        }
        ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    }
    // A receiving session of the phone with these changes (`--consent` lines), ended as
    // finished; the watch has handled its end once this returns.
    testsupport::Device::RunResult phoneSends(const std::vector<std::string>& lines,
                                              std::vector<std::string> more = {}) {
        static int sessions = 0;
        const std::string session = "phone-sends-" + std::to_string(++sessions);
        std::vector<std::string> args{"sync",       "--id",      kPhone, "--service",
                                      kSyncService, "--session", session};
        for (const auto& line : lines) {
            args.push_back("--consent");
            args.push_back(line);
        }
        args.insert(args.end(), more.begin(), more.end());
        auto r = device.run(testsupport::builtProgram("tools/phone/phone"), args);
        EXPECT_TRUE(waitLogged("KZSession:" + session + "; ended with error: ")) << log();
        return r;
    }
    static constexpr const char* kCamera = "kPRVServiceCamera";
};

// Allow and deny into no row are stored with a prompt count of 1; an override is added and
// then deleted; every write tells clients through the access-changed notification.
TEST_F(GrantdSyncReceiveProcessTest, ADeltaAppliesUpdatesAndOverrides) {
    syncing();
    int token = 0;
    ASSERT_EQ(::notify_register_check("com.velbin.prv.access.changed", &token), 0u);
    int changed = 0;
    ::notify_check(token, &changed);
    auto r = phoneSends({"update,kPRVServiceCamera,com.velbin.test.a,allow",
                         "update,kPRVServiceMotion,com.velbin.test.b,deny",
                         "override,kPRVServicePhotos,add"});
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    EXPECT_EQ(allowed(kCamera, "com.velbin.test.a"), 1) << log();
    EXPECT_EQ(allowed("kPRVServiceMotion", "com.velbin.test.b"), 0) << log();
    EXPECT_EQ(count("SELECT prompt_count FROM access WHERE client = 'com.velbin.test.a'"), 1);
    EXPECT_EQ(overrides("kPRVServicePhotos"), 1) << log();
    EXPECT_TRUE(logged("applying change: update access: ")) << log();
    EXPECT_TRUE(logged("inserting new access value: Allowed for (kPRVServiceCamera, "
                       "com.velbin.test.a): existing value: None"))
        << log();
    ::notify_check(token, &changed);
    EXPECT_TRUE(changed);

    r = phoneSends({"override,kPRVServicePhotos,delete"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(overrides("kPRVServicePhotos"), 0) << log();
    ::notify_cancel(token);
}

// What is stored decides: the phone's setting replaces a grant, agreement and status 0
// change nothing, and path clients and services outside the table are not applied.
TEST_F(GrantdSyncReceiveProcessTest, UpdatesAgainstStoredRows) {
    syncing();
    exec("INSERT INTO access VALUES "
         "('kPRVServiceCamera', 'com.velbin.test.granted', 0, 1, 5, NULL, NULL), "
         "('kPRVServiceCamera', 'com.velbin.test.kept', 0, 1, 5, NULL, NULL), "
         "('kPRVServiceCamera', 'com.velbin.test.same', 0, 1, 5, NULL, NULL)");
    auto r = phoneSends({"update,kPRVServiceCamera,com.velbin.test.granted,master_set_deny",
                         "update,kPRVServiceCamera,com.velbin.test.kept,error",
                         "update,kPRVServiceCamera,com.velbin.test.same,allow",
                         "update,kPRVServiceCamera,/usr/bin/tool,allow,add,1",
                         "update,kPRVServiceInvented,com.velbin.test.any,master_set_allow",
                         "override,kPRVServiceInvented,add"});
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    EXPECT_EQ(allowed(kCamera, "com.velbin.test.granted"), 0) << log();
    EXPECT_EQ(allowed(kCamera, "com.velbin.test.kept"), 1);
    EXPECT_EQ(count("SELECT prompt_count FROM access WHERE client = 'com.velbin.test.same'"), 5);
    EXPECT_EQ(allowed(kCamera, "/usr/bin/tool"), -1);
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE service = 'kPRVServiceInvented'"), 0);
    EXPECT_EQ(overrides("kPRVServiceInvented"), 0);
    EXPECT_TRUE(logged("an invalid client type: 1")) << log();
    EXPECT_EQ(times("Ignoring a sync change for an unknown service: kPRVServiceInvented"), 2u)
        << log();
}

// An allow for a pair stored as denied resets it here and asks the phone to reset it too:
// one update of status "reset" sent as a deletion.
TEST_F(GrantdSyncReceiveProcessTest, AConflictResetsBothSides) {
    syncing();
    exec("INSERT INTO access VALUES ('kPRVServiceCamera', 'com.velbin.test.c', 0, 0, 1, NULL, "
         "NULL)");
    auto r = phoneSends({"update,kPRVServiceCamera,com.velbin.test.c,allow"});
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    EXPECT_EQ(allowed(kCamera, "com.velbin.test.c"), -1) << log();
    EXPECT_TRUE(logged("Forcing reset because existing access status conflicts")) << log();

    ASSERT_TRUE(waitLogged("added pendingDeltaSyncChange: ")) << log();
    auto echoed = device.run(testsupport::builtProgram("tools/phone/phone"),
                             {"sync", "--id", kPhone, "--service", kSyncService, "--watch-sends"});
    ASSERT_EQ(echoed.exitCode, 0) << echoed.err << log();
    auto changes = changesPrinted(echoed.out);
    ASSERT_EQ(changes.size(), 1u) << echoed.out;
    EXPECT_EQ(platform::getOr<int64_t>(changes[0], "type", 0), 3);
    // The phone reads it with its own table.
    EXPECT_NE(echoed.out.find("<string>reset</string>"), std::string::npos) << echoed.out;
    auto action = decoded(changes[0]);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->updateAccessActionStatus(), 1u);
    EXPECT_EQ(action->slaveClientIdentifier(), std::optional<std::string>("com.velbin.test.c"));
}

// A phone's session while grantd is not running (it never ends for being idle; SIGTERM ends
// it here): hopd's launch event starts it, the phone sends again, and the change is applied.
TEST_F(GrantdSyncReceiveProcessTest, ASessionWhileTheDaemonIsGoneStartsItAndApplies) {
    syncing(false);
    ::kill(device.servicePid(grantd::kPRVServiceLabel), SIGTERM);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return device.servicePid(grantd::kPRVServiceLabel) <= 0; }, std::chrono::seconds(20)))
        << log();
    auto r = phoneSends({"update,kPRVServiceCamera,com.velbin.test.woken,allow"});
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    EXPECT_EQ(allowed(kCamera, "com.velbin.test.woken"), 1) << log();
}

// Bad archives from the phone: text that is no archive, another class, a huge client. Each
// ends its session; the daemon keeps its pid and applies the next good session.
TEST_F(GrantdSyncReceiveProcessTest, BadArchivesAreDroppedAndTheNextSessionApplies) {
    syncing();
    const pid_t daemon = device.servicePid(grantd::kPRVServiceLabel);
    ASSERT_GT(daemon, 0);
    phoneSends({"update,kPRVServiceCamera,com.velbin.test.first,allow"},
               {"--change", "junk=not an archive"});
    EXPECT_TRUE(logged("changeFromData: Invalid class ")) << log();
    phoneSends({"foreign,PRVDSyncRequestAccessAction,kPRVServiceCamera"});
    phoneSends({"huge,200000"});
    EXPECT_EQ(device.servicePid(grantd::kPRVServiceLabel), daemon) << log();
    auto r = phoneSends({"update,kPRVServiceCamera,com.velbin.test.after,deny"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(allowed(kCamera, "com.velbin.test.after"), 0) << log();
    EXPECT_EQ(device.servicePid(grantd::kPRVServiceLabel), daemon) << log();
}

// A reset sync from the phone, with a paired-device app installed: the motion override and
// that app's rows go; the other app's rows and the other override stay.
class GrantdSyncResetProcessTest : public GrantdSyncReceiveProcessTest {
protected:
    // The plug-in discovery's 30 s wait, scaled to a tenth: at the usual hundredth a loaded
    // machine can miss it, and the reset then rightly deletes no app's rows.
    GrantdSyncResetProcessTest() : GrantdSyncReceiveProcessTest(true, 0.1) {}
    void beforeStart() override {
        ASSERT_TRUE(
            device.addService(workspaced::WSServiceDefinition(workspaced::WSBuiltProgramPath()))
                .ok());
        auto appRecord = [&](const std::string& id, platform::Array plugIns) {
            return Dictionary{{"bundleIdentifier", id},
                              {"bundleURL", device.hostPath("/Applications/" + id + ".app")},
                              {"isInstalled", true},
                              {"addonkitPlugins", plugIns}};
        };
        Dictionary extension{
            {"bundleIdentifier", "com.velbin.test.dial.ext"},
            {"bundleURL",
             device.hostPath("/Applications/com.velbin.test.dial.app/PlugIns/ext.appex")},
            {"protocol", "com.velbin.dialkit"},
            {"infoDictionary",
             Dictionary{{"JXExtension", Dictionary{{"JXExtensionAttributes",
                                                    Dictionary{{"DQAppBundleIdentifier",
                                                                "com.velbin.test.dial"}}}}}}}};
        Dictionary apps{{"com.velbin.test.dial", appRecord("com.velbin.test.dial", {extension})},
                        {"com.velbin.test.other", appRecord("com.velbin.test.other", {})},
                        {"com.velbin.test.run", appRecord("com.velbin.test.run", {})}};
        prvtest::writeWorkspaceStore(device, apps);
    }
};

TEST_F(GrantdSyncResetProcessTest, AResetSyncRemovesOnlyPairedDeviceAppState) {
    syncing();
    exec("INSERT INTO access VALUES "
         "('kPRVServiceCamera', 'com.velbin.test.dial', 0, 1, 1, NULL, NULL), "
         "('kPRVServiceMotion', 'com.velbin.test.dial', 0, 0, 1, NULL, NULL), "
         "('kPRVServiceCamera', 'com.velbin.test.other', 0, 1, 1, NULL, NULL); "
         "INSERT INTO access_overrides VALUES ('kPRVServiceMotion'), ('kPRVServiceCamera')");
    auto r = phoneSends({}, {"--reset"});
    ASSERT_EQ(r.exitCode, 0) << r.err << log();
    EXPECT_TRUE(logged("resetDataStoreForSyncSession: called for slave")) << log();
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE client = 'com.velbin.test.dial'"), 0)
        << log();
    EXPECT_EQ(allowed(kCamera, "com.velbin.test.other"), 1);
    EXPECT_EQ(overrides("kPRVServiceMotion"), 0);
    EXPECT_EQ(overrides(kCamera), 1);
}

} // namespace

namespace {

// The phone starts its own session while the watch's sending one waits for its end: the
// phone's is preferred, and the watch's change goes back to the pending list to be retried.
TEST_F(GrantdSyncReceiveProcessTest, AReceivingSessionIsPreferredOverASendingOne) {
    syncing();
    decide(app("grantd_client_entitled"));
    ASSERT_TRUE(waitLogged("added pendingDeltaSyncChange: ")) << log();
    ASSERT_NO_FATAL_FAILURE(linkPhone());
    ASSERT_TRUE(step(
        {{"kz", "start"}, {"session", "watch-sends"}, {"reset", false}, {"watchSends", true}}));
    takeUntilDone();
    auto change =
        phone::PhoneConsent::changeFromLine("update,kPRVServiceCamera,com.velbin.test.p,deny");
    ASSERT_TRUE(change.ok());
    ASSERT_TRUE(step(
        {{"kz", "start"}, {"session", "phone-sends"}, {"reset", false}, {"watchSends", false}}));
    ASSERT_TRUE(step({{"kz", "change"},
                      {"session", "phone-sends"},
                      {"objectIdentifier", change->objectIdentifier},
                      {"type", change->changeType},
                      {"data", change->data}}));
    ASSERT_TRUE(step({{"kz", "end"}, {"session", "phone-sends"}, {"state", "finished"}}));
    ASSERT_TRUE(waitLogged("KZService sessionEnded:phone-sends sync completed.")) << log();
    EXPECT_TRUE(logged("Will prefer session:phone-sends over this session: watch-sends")) << log();
    EXPECT_TRUE(logged("_retrySyncSession(")) << log();
    EXPECT_TRUE(logged("Will retry sync in 60 seconds with retry-block: 0")) << log();
    EXPECT_EQ(allowed(kCamera, "com.velbin.test.p"), 0) << log();
}

// grantd killed in the middle of the phone's session: every change the phone heard taken is
// in the database, and the phone's next session, which sends what it did not hear taken,
// leaves each pair stored once.
TEST_F(GrantdSyncReceiveProcessTest, AKillInThePhonesSessionLosesNothingThePhoneHeardTaken) {
    syncing();
    ASSERT_NO_FATAL_FAILURE(linkPhone());
    constexpr int kChanges = 60, kKillAt = 30;
    auto client = [](int i) { return "com.velbin.test.k" + std::to_string(i); };
    auto send = [&](const std::string& session, int i) {
        auto change =
            phone::PhoneConsent::changeFromLine("update,kPRVServiceCamera," + client(i) + ",allow");
        EXPECT_TRUE(change.ok());
        return link->sendMessage(kSyncService,
                                 Dictionary{{"kz", "change"},
                                            {"session", session},
                                            {"objectIdentifier", change->objectIdentifier},
                                            {"type", change->changeType},
                                            {"data", change->data}});
    };
    auto start = [&](const std::string& session) {
        return testsupport::waitUntil(
            [&] {
                return step({{"kz", "start"},
                             {"session", session},
                             {"reset", false},
                             {"watchSends", false}});
            },
            std::chrono::seconds(60));
    };
    ASSERT_TRUE(start("phone-killed"));
    int taken = 0;
    for (; taken < kChanges; ++taken) {
        auto id = send("phone-killed", taken);
        ASSERT_TRUE(id.ok());
        if (taken == kKillAt) {
            const pid_t pid = device.servicePid(grantd::kPRVServiceLabel);
            ASSERT_GT(pid, 0);
            ASSERT_EQ(::kill(pid, SIGKILL), 0);
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return device.servicePid(grantd::kPRVServiceLabel) != pid; }));
        }
        auto ack =
            link->ackFor(*id, taken >= kKillAt ? std::chrono::seconds(2) : phone::PhoneLink::kWait);
        if (!ack || !ack->ok)
            break;
    }
    ASSERT_GE(taken, kKillAt) << "the phone heard every change taken before the kill";
    ASSERT_LE(taken, kKillAt + 1);
    for (int i = 0; i < taken; ++i)
        EXPECT_EQ(allowed(kCamera, client(i)), 1) << client(i);

    ASSERT_TRUE(start("phone-again"));
    for (int i = taken; i < kChanges; ++i) {
        auto id = send("phone-again", i);
        ASSERT_TRUE(id.ok());
        auto ack = link->ackFor(*id);
        ASSERT_TRUE(ack && ack->ok) << client(i) << log();
    }
    ASSERT_TRUE(step({{"kz", "end"}, {"session", "phone-again"}, {"state", "finished"}}));
    for (int i = 0; i < kChanges; ++i)
        EXPECT_EQ(count("SELECT count(*) FROM access WHERE service = 'kPRVServiceCamera' AND "
                        "client = '" +
                        client(i) + "' AND allowed = 1"),
                  1)
            << client(i);
}

} // namespace

namespace {

// A phone that floods the consent channel with sessions carrying text, archives of other
// classes and a huge record: the daemon keeps its pid, answers local clients meanwhile, stays
// bounded, and still applies a good session afterwards.
TEST_F(GrantdSyncReceiveProcessTest, AFloodOfBadSessionsFromThePhoneNeitherEndsNorStallsIt) {
    syncing();
    const pid_t daemon = device.servicePid(grantd::kPRVServiceLabel);
    ASSERT_GT(daemon, 0);
    const long before = testsupport::statusField(daemon, "VmRSS");
    ASSERT_NO_FATAL_FAILURE(linkPhone());
    const std::string junk = "not an archive";
    const platform::Data payloads[] = {
        platform::Data(junk.begin(), junk.end()),
        phone::PhoneConsent::changeFromLine("foreign,JXDictionary,kPRVServiceCamera")->data,
        phone::PhoneConsent::changeFromLine("huge,1000000")->data,
        phone::PhoneConsent::changeFromLine("update,kPRVServiceNowhere,com.velbin.test.x,allow")
            ->data,
    };
    std::thread flood([&] {
        for (int n = 0; n < 120; ++n) {
            const std::string session = "flood-" + std::to_string(n);
            for (const Dictionary& message :
                 {Dictionary{{"kz", "start"},
                             {"session", session},
                             {"reset", n % 5 == 0},
                             {"watchSends", false}},
                  Dictionary{{"kz", "change"},
                             {"session", session},
                             {"objectIdentifier", "x"},
                             {"type", int64_t(1 + n % 3)},
                             {"data", payloads[n % std::size(payloads)]}},
                  Dictionary{{"kz", "end"}, {"session", session}, {"state", "finished"}}}) {
                auto id = link->sendMessage(kSyncService, message);
                if (id.ok())
                    link->ackFor(*id);
            }
        }
    });
    // Local clients are answered while the phone floods; how fast depends on the load.
    for (int n = 0; n < 5; ++n)
        startGrantd();
    flood.join();
    ASSERT_TRUE(waitLogged("KZSession:flood-119; ended with error: ")) << log();
    EXPECT_EQ(device.servicePid(grantd::kPRVServiceLabel), daemon) << log();
    // The huge record is a well-formed allow, stored once; nothing else is.
    EXPECT_EQ(count("SELECT count(*) FROM access"), 1) << log();
    EXPECT_EQ(count("SELECT length(client) FROM access"), 1000000);
    auto r = phoneSends({"update,kPRVServiceCamera,com.velbin.test.after,allow"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(allowed(kCamera, "com.velbin.test.after"), 1) << log();
    EXPECT_EQ(device.servicePid(grantd::kPRVServiceLabel), daemon);
    if (testsupport::kResidentMemoryIsMeaningful && before > 0) {
        EXPECT_LT(testsupport::statusField(daemon, "VmRSS"), before + 64 * 1024)
            << "kB resident after the flood";
    }
    held->stop(std::chrono::seconds(1));
}

} // namespace

namespace {

// The phone on the link is the paired device in proximity: coming near with nothing owed only
// logs; with a change owed the watch asks for a session at once; going away only logs.
TEST_F(GrantdSyncProcessTest, ProximityAsksForThePendingSync) {
    pair();
    startGrantd();
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    auto connect = [] {
        auto connected =
            phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        EXPECT_TRUE(connected.ok()) << connected.error().description();
        EXPECT_TRUE(connected.ok() && (*connected)->hello(kPhone, "Phone").ok());
        return connected.ok() ? std::move(*connected) : nullptr;
    };
    {
        auto near = connect();
        ASSERT_TRUE(near);
        ASSERT_TRUE(waitLogged("Paired device is now in proxmity: nothing to sync.")) << log();
    }
    ASSERT_TRUE(waitLogged("Paired device is now out of proxmity: nothing to do.")) << log();

    decide(app("grantd_client_entitled"));
    ASSERT_TRUE(waitLogged("added pendingDeltaSyncChange: ")) << log();
    auto near = connect();
    ASSERT_TRUE(near);
    ASSERT_TRUE(waitLogged("Paired device is now in proxmity: requesting sync of pending state."))
        << log();
    std::optional<phone::LinkSend> request;
    for (auto send = near->nextSend(); send && !request; send = near->nextSend())
        if (send->service == kSyncService && send->payload.isDictionary() &&
            platform::getOr<std::string>(send->payload.asDictionary(), "kz", {}) == "request")
            request = send;
    EXPECT_TRUE(request) << log();
}

} // namespace

namespace {

// A running app whose access the phone changes is ended; one whose stored grant the phone
// only confirms keeps running.
TEST_F(GrantdSyncResetProcessTest, AChangeFromThePhoneEndsTheRunningApp) {
    syncing();
    const std::string bundle = device.hostPath("/Applications/com.velbin.test.run.app");
    fs::create_directories(bundle);
    fs::copy_file("/usr/bin/sleep", bundle + "/run", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(platform::writePropertyListFile(
                    bundle + "/Info.plist",
                    Value(Dictionary{{"BQBundleIdentifier", "com.velbin.test.run"},
                                     {"BQBundleExecutable", "run"}}),
                    platform::PropertyListFormat::Xml, 0644)
                    .ok());
    auto launched = testsupport::Process::start(device.launch({bundle + "/run", "60"}));
    ASSERT_TRUE(launched.ok());
    auto& running = *launched;
    ASSERT_TRUE(platform::termination::markKillable(running->pid()));
    exec("INSERT INTO access VALUES ('kPRVServiceCamera', 'com.velbin.test.run', 0, 1, 1, NULL, "
         "NULL)");

    phoneSends({"update,kPRVServiceCamera,com.velbin.test.run,allow"});
    EXPECT_FALSE(running->wait(std::chrono::milliseconds(0)).has_value()) << log();
    EXPECT_FALSE(logged("Terminating com.velbin.test.run[")) << log();

    phoneSends({"update,kPRVServiceCamera,com.velbin.test.run,master_set_deny"});
    EXPECT_TRUE(running->wait(std::chrono::seconds(20)).has_value()) << log();
    auto ended = platform::termination::recordedTerminations();
    ASSERT_EQ(ended.size(), 1u) << log();
    EXPECT_EQ(ended[0].pid, running->pid());
    EXPECT_EQ(ended[0].reason, "Access to service kPRVServiceCamera changed.");
    EXPECT_TRUE(ended[0].killed);
    EXPECT_EQ(allowed(kCamera, "com.velbin.test.run"), 0);
}

} // namespace
