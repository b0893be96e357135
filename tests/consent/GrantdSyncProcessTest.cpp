// The running grantd's sync controller: it waits for the first unlock, follows the active
// pairing through hopd, and asks the phone for a session once a decision is to be sent.
#include "consent/launch/PRVServiceDefinition.h"
#include "consent/sync/PRVDSyncChangeCoding.h"
#include "consent/sync/PRVDSyncUpdateAccessAction.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/kz/KZConstants.h"
#include "platform/notify/Notify.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/tube/UnixSocket.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/TimeScale.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <span>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

constexpr const char* kPhone = "6F1C2B9A-0D1E-4C55-9A37-3E2A8C7D4B10";
constexpr const char* kSyncService = "com.velbin.private.quorl.grantd.sync";

class GrantdSyncProcessTest : public ::testing::Test {
protected:
    explicit GrantdSyncProcessTest(bool restored = true)
        : device(testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true, restored}) {}

    void SetUp() override {
        ASSERT_TRUE(device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath(), {}))
                        .ok());
        ASSERT_TRUE(device
                        .addService(grantd::PRVServiceDefinition(grantd::PRVBuiltProgramPath(),
                                                                 device.root()))
                        .ok());
        ASSERT_TRUE(grantd::PRVPrepareHome(device.root()).ok());
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return platform::tube::UnixSocket::isLive(
                     platform::DevicePath(platform::hop::kHOPLinkSocketPath)); },
            std::chrono::seconds(20)));
    }

    std::string log() const { return device.serviceLog(grantd::kPRVServiceLabel); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    size_t times(const std::string& text) const {
        std::string all = log();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    bool waitLogged(const std::string& text) const {
        return testsupport::waitUntil([&] { return logged(text); }, std::chrono::seconds(20));
    }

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
    Dictionary ask(const std::string& program, const std::vector<std::string>& args) {
        auto result = device.run(program, args);
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        if (result.exitCode != 0 || !reply || !reply->isDictionary())
            return {{"failed", result.out + result.err}};
        return reply->asDictionary();
    }
    // grantd starts on its first request.
    void startGrantd() {
        ASSERT_EQ(ask(testsupport::builtProgram("tests/consent/clients/grantd_client_plain"),
                      {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
                  (Dictionary{{"result", true}}));
    }
    void pair() {
        auto r = device.run(testsupport::builtProgram("tools/phone/phone"),
                            {"pair", "--id", kPhone, "--name", "Phone"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // One session the phone starts once the watch asks for it, taking the watch's changes.
    std::future<testsupport::Device::RunResult> phoneSession(std::vector<std::string> more = {}) {
        std::vector<std::string> args{"sync", "--id", kPhone, "--service", kSyncService,
                                      "--wait-request", "--watch-sends"};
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
    std::string storageRoot() const {
        return device.hostPath(std::string(platform::hop::kHOPPairingStoreDirectory) + "/" + kPhone +
                               "/com.velbin.grantd");
    }

    testsupport::Device device;
};

class GrantdSyncWithoutKeyStoreProcessTest : public GrantdSyncProcessTest {
protected:
    GrantdSyncWithoutKeyStoreProcessTest() : GrantdSyncProcessTest(false) {}
};

// No system bag: the key store cannot tell, and no service is made in this run.
TEST_F(GrantdSyncWithoutKeyStoreProcessTest, AnUnknownLockStateNeverStartsTheService) {
    pair();
    startGrantd();
    ASSERT_TRUE(waitLogged("SyncEngine init: QLVDeviceUnlockedSinceBoot() returns: -1 !!")) << log();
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
    auto link = phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
    ASSERT_TRUE(link.ok()) << link.error().description();
    ASSERT_TRUE((*link)->hello(kPhone, "Phone").ok());

    auto reply = ask(app("grantd_client_entitled"),
                     {"function=PRVAccessRequest", "service=kPRVServiceReminders"});
    EXPECT_EQ(reply, (Dictionary{{"result", true}}));
    ASSERT_TRUE(waitLogged("added pendingDeltaSyncChange: "))
        << log();
    std::optional<phone::LinkSend> request;
    for (auto send = (*link)->nextSend(); send; send = (*link)->nextSend()) {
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
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return times("added pendingDeltaSyncChange: ") == 3; }, std::chrono::seconds(20)))
        << log();
    auto r = device.run(testsupport::builtProgram("tools/phone/phone"),
                        {"sync", "--id", kPhone, "--service", kSyncService, "--watch-sends",
                         "--refuse", "3"});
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

    auto again = device.run(testsupport::builtProgram("tools/phone/phone"),
                            {"sync", "--id", kPhone, "--service", kSyncService, "--wait-request",
                             "--watch-sends"});
    ASSERT_EQ(again.exitCode, 0) << again.err << log();
    EXPECT_EQ(changesPrinted(again.out).size(), 1u) << again.out;
    EXPECT_TRUE(waitLogged("Send-Sync Session did finish: Completed Delta Sync, error: ")) << log();
}

// A sending reset is the phone's part: the watch refuses it with code 4.
TEST_F(GrantdSyncProcessTest, ASendingResetOnTheWatchIsRefused) {
    pair();
    startGrantd();
    ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
    auto r = device.run(testsupport::builtProgram("tools/phone/phone"),
                        {"sync", "--id", kPhone, "--service", kSyncService, "--watch-sends",
                         "--reset"});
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
    auto paired = device.run(testsupport::builtProgram("tools/phone/phone"),
                             {"pair", "--id", kOther, "--name", "Other"});
    ASSERT_EQ(paired.exitCode, 0) << paired.err;
    auto r = device.run(testsupport::builtProgram("tools/phone/phone"),
                        {"switch", "--id", kOther, "--to", kOther});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(waitLogged("did pair to new device: ")) << log();
    EXPECT_TRUE(logged("Disabling syncing")) << log();
    EXPECT_EQ(times("Enabling syncing; isMaster: "), 2u) << log();
    const std::string root = device.hostPath(std::string(platform::hop::kHOPPairingStoreDirectory) +
                                             "/" + kOther + "/com.velbin.grantd");
    EXPECT_TRUE(fs::is_directory(root)) << log();
}

} // namespace
