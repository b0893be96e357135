// tetherd under svcmgr with a time scale: the first-unlock exchange with the simulated phone,
// the complication relay to the private client, payloads the private client injects, and
// unprivileged processes against the private service.
#include "connectivity/launch/TQDServiceDefinition.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockAck.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockState.h"
#include "connectivity/protobuf/TQDProtoTwinstartComplicationsStartedAck.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/prefs/Preferences.h"
#include "platform/notify/Notify.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/statecapture/StateCapture.h"
#include "platform/tetherlink/TQDProtoUserInfoTransfer.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/tube/UnixSocket.h"
#include "tests/containers/UnlockedSystemBag.h"
#include "tests/workspace/WorkspaceProcessFixture.h"
#include "tests/support/ClientProcess.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using platform::Data;
using platform::Dictionary;
namespace fs = std::filesystem;
namespace hop = platform::hop;

constexpr const char* kPhone = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";
constexpr const char* kCommunicationID = "com.example.phone";
constexpr const char* kExtension = "com.example.watchapp.extension";
constexpr const char* kService = "com.velbin.private.quorl.tetherlink";
constexpr const char* kInsecure = "com.velbin.private.quorl.tetherlink.classd";
constexpr const char* kDomain = "com.velbin.tetherd";
constexpr auto kPatience = 20s;

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class TetherlinkDaemonRelayProcessTest : public workspacetest::WorkspaceProcessFixture {
protected:
    explicit TetherlinkDaemonRelayProcessTest(double scale = testsupport::kTestTimeScale)
        : WorkspaceProcessFixture(scale) {}

    void SetUp() override {
        WorkspaceProcessFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok());
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return platform::tube::UnixSocket::isLive(platform::DevicePath(hop::kHOPLinkSocketPath)); },
            kPatience));
        auto r = device.pairPhone({"--id", kPhone, "--name", "Phone", "--prop", "PQDevicePropertyProductType=Phone9,1"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto reply = ask(kInstaller, {"install", makeItem({})});
        ASSERT_TRUE(ok(reply)) << platform::Value(reply).description() << device.logs();
        beforeTetherd();
        if (HasFatalFailure())
            return;
        // Adding a service restarts svcmgr and hopd with it; the phone connects after.
        ASSERT_TRUE(device.addService(tetherd::TQDServiceDefinition(tetherd::TQDBuiltProgramPath())).ok());
        ASSERT_TRUE(logSays("updated HOP with list of services: [com.example.phone]")) << device.logs();
        auto link = phone::PhoneLink::connectAt(platform::DevicePath(hop::kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok());
        phone_ = std::move(*link);
        ASSERT_TRUE(phone_->hello(kPhone, "Phone").ok());
    }
    virtual void beforeTetherd() {}

    std::string log() const { return device.serviceLog(tetherd::kTQDServiceLabel); }
    bool logSays(const std::string& text) const {
        return testsupport::waitUntil([&] { return log().find(text) != std::string::npos; }, kPatience);
    }
    platform::Value stored(const char* key) const { return platform::prefs::copyAppValue(key, kDomain); }

    // A client in the background; its lines go to a file of its own.
    using Client = testsupport::ClientProcess;
    Client start(const std::string& program, const std::vector<std::string>& args) {
        Client c(device, program, args);
        EXPECT_TRUE(c.started()) << program;
        return c;
    }
    Client complicationsManager(const std::vector<std::string>& args = {}) {
        return start("tests/connectivity/daemon/clients/tetherprivate_complications", args);
    }
    Client testTool(const std::vector<std::string>& args = {}) { return start("tools/tetherapp/tetherprivate", args); }

    // The watch's next send of `type` on `service`; every send on the way is acknowledged and
    // kept in seen_.
    std::optional<phone::LinkSend> next(int64_t type, const std::string& service = kInsecure) {
        for (int i = 0; i < 60; ++i) {
            auto s = phone_->nextSend();
            if (!s)
                return std::nullopt;
            phone_->ack(s->identifier, true);
            seen_.push_back(*s);
            if (s->protobufType == type && s->service == service)
                return s;
        }
        return std::nullopt;
    }
    size_t seenOfType(int64_t type) const {
        size_t n = 0;
        for (const auto& s : seen_)
            n += s.protobufType == type && s.service == kInsecure;
        return n;
    }
    std::string send(int64_t type, const Data& bytes, const std::string& service = kInsecure,
                     const std::string& subService = {}) {
        phone::SendOptions so;
        so.protobufType = type;
        if (!subService.empty())
            so.options = Dictionary{{hop::HOPSendMessageOptionSubServiceKey, subService}};
        auto id = phone_->sendProtobuf(service, bytes, so);
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : "";
    }
    static Data stateBytes(std::optional<bool> unlocked) {
        connectivity::TQDProtoFirstUnlockState state;
        state.setVersion(1);
        if (unlocked)
            state.setFirstUnlocked(*unlocked);
        return state.data();
    }
    static Data ackBytes(std::optional<bool> acknowledged) {
        connectivity::TQDProtoFirstUnlockAck ack;
        ack.setVersion(1);
        if (acknowledged)
            ack.setAcknowledgedState(*acknowledged);
        return ack.data();
    }
    static std::optional<bool> firstUnlocked(const phone::LinkSend& s) {
        auto state = connectivity::TQDProtoFirstUnlockState::initWithData(s.payload.asData());
        return state && state->hasFirstUnlocked() ? std::optional(state->firstUnlocked()) : std::nullopt;
    }
    static std::optional<bool> acknowledged(const phone::LinkSend& s) {
        auto ack = connectivity::TQDProtoFirstUnlockAck::initWithData(s.payload.asData());
        return ack && ack->hasAcknowledgedState() ? std::optional(ack->acknowledgedState()) : std::nullopt;
    }
    static std::string queueOne(const phone::LinkSend& s) {
        return platform::getOr<std::string>(s.options, hop::HOPSendMessageOptionQueueOneIdentifierKey, {});
    }
    // A complication user info from the phone for the fixture app (type 9).
    std::string sendComplication() {
        platform::tetherlink::TQDProtoUserInfoTransfer transfer;
        transfer.setVersion(1);
        transfer.setTransferIdentifier(platform::Uuid::random().string());
        auto data = platform::tetherlink::TQDataFromUserInfo(Dictionary{{"k", std::string("v")}});
        transfer.setClientData(*data);
        return send(9, transfer.data(), kService, kCommunicationID);
    }
    std::string extensionContainer() {
        Dictionary app = record("com.example.watchapp");
        auto plugins = platform::getOr<platform::Array>(app, "addonkitPlugins", {});
        if (plugins.empty() || !plugins[0].isDictionary())
            return {};
        return platform::getOr<std::string>(plugins[0].asDictionary(), "dataContainerURL", "");
    }
    size_t filesNamed(const std::string& root, const std::string& name) {
        size_t n = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
            n += it->path().filename() == name;
        return n;
    }

    std::unique_ptr<phone::PhoneLink> phone_;
    std::vector<phone::LinkSend> seen_;
};

TEST_F(TetherlinkDaemonRelayProcessTest, TheWatchAsksRecordsAcknowledgesAndThenStopsAsking) {
    auto request = next(11);
    ASSERT_TRUE(request) << log();
    EXPECT_EQ(request->priority, 200);
    EXPECT_EQ(queueOne(*request), "TQDProtoCompanionFirstUnlockRequest");
    EXPECT_EQ(request->options.count(hop::HOPSendMessageOptionTimeoutKey), 1u);

    send(10, stateBytes(true));
    auto ack = next(12);
    ASSERT_TRUE(ack) << log();
    EXPECT_EQ(acknowledged(*ack), true);
    EXPECT_EQ(ack->priority, 200);
    EXPECT_EQ(queueOne(*ack), "TQDProtoCompanionFirstUnlockAck");
    EXPECT_TRUE(testsupport::waitUntil([&] { return stored("TQDRemoteFirstUnlockState") == platform::Value(true); },
                                       kPatience));
    send(10, stateBytes(true));
    ack = next(12);
    ASSERT_TRUE(ack);
    EXPECT_EQ(acknowledged(*ack), true);

    // A new session asks nothing now: the watch's state, asked for after it, comes first.
    auto tool = testTool();
    auto app = start("tools/tetherapp/tetherapp", {"serve"});
    ASSERT_TRUE(app.says("state reachable=1")) << app.text() << log();
    seen_.clear();
    send(11, Data{});
    auto state = next(10);
    ASSERT_TRUE(state) << log();
    EXPECT_EQ(seenOfType(11), 0u);
    EXPECT_EQ(firstUnlocked(*state), false);
    EXPECT_EQ(state->priority, 300);
    EXPECT_EQ(queueOne(*state), "TQDProtoCompanionFirstUnlockState");

    // Acknowledgements: one without the field is ignored, one with it is kept until the next
    // state goes.
    send(12, ackBytes(std::nullopt));
    send(12, ackBytes(false));
    EXPECT_TRUE(testsupport::waitUntil([&] { return stored("TQDRemoteAcknowledgedState") == platform::Value(false); },
                                       kPatience)) << log();
    send(11, Data{});
    ASSERT_TRUE(next(10));
    EXPECT_TRUE(stored("TQDRemoteAcknowledgedState").isNull());

    // False after true: stored, and the app's session follows the monitor's flag.
    send(10, Data{0xff, 0xff, 0xff});
    ack = next(12);
    ASSERT_TRUE(ack);
    EXPECT_EQ(acknowledged(*ack), false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return stored("TQDRemoteFirstUnlockState") == platform::Value(false); },
                                       kPatience));
}

// Requests before a mark on the daemon's own clock: the paired-sync announcement's wait, which
// ends after the delayed first request is due. A launch that knows the phone as unlocked makes
// no delayed request; the paired-list change at start-up asks all the same.
class TetherlinkDaemonStoredUnlockProcessTest : public TetherlinkDaemonRelayProcessTest {
protected:
    void beforeTetherd() override {
        platform::prefs::setAppValue("TQDRemoteFirstUnlockState", platform::Value(true), kDomain);
        ASSERT_TRUE(platform::prefs::appSynchronize(kDomain));
    }
};

size_t requestsBeforeTheWaitEnds(const std::string& log) {
    const size_t mark = log.find("privateClientConnectTimerFired");
    return mark == std::string::npos ? 0 : occurrences(log.substr(0, mark), "requestFirstUnlockStateIfNeccessary");
}

TEST_F(TetherlinkDaemonRelayProcessTest, AFirstLaunchAsksAgainAfterItsDelay) {
    send(15, Data{});
    ASSERT_TRUE(next(16)) << log();
    ASSERT_TRUE(logSays("privateClientConnectTimerFired"));
    EXPECT_EQ(requestsBeforeTheWaitEnds(log()), 2u) << log();
}

TEST_F(TetherlinkDaemonStoredUnlockProcessTest, ALaunchThatKnowsThePhoneUnlockedMakesNoDelayedRequest) {
    send(15, Data{});
    ASSERT_TRUE(next(16)) << log();
    ASSERT_TRUE(logSays("privateClientConnectTimerFired"));
    EXPECT_EQ(requestsBeforeTheWaitEnds(log()), 1u) << log();
    // The phone said false: stored, and the dump says a value is stored.
    send(10, stateBytes(false));
    ASSERT_TRUE(next(12));
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored("TQDRemoteFirstUnlockState") == platform::Value(false); },
                                       kPatience));
    ASSERT_EQ(notify_post(platform::statecapture::kStateCaptureRequestNotification), NOTIFY_STATUS_OK);
    const std::string dir = device.hostPath(platform::statecapture::kStateCaptureDirectory);
    std::string dump;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.path().filename().string().rfind("tetherd-", 0) == 0)
                dump = fileText(entry.path());
        return dump.find("Received State: YES") != std::string::npos;
    }, kPatience)) << log();
    EXPECT_NE(dump.find("TQDFirstUnlockManager\n-------------\nRemote Device First Unlocked: NO\nStored State Value: YES\n"),
              std::string::npos);
}

// The watch's own state: before its first unlock it says false; the unlock itself makes it
// tell the phone, which had acknowledged false.
class TetherlinkDaemonLockedRelayProcessTest : public TetherlinkDaemonRelayProcessTest {
protected:
    void beforeTetherd() override {
        ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);
        ASSERT_TRUE(platform::simkernel::setDeviceLocked(true, true).ok());
    }
};

TEST_F(TetherlinkDaemonLockedRelayProcessTest, TheWatchsFirstUnlockReachesThePhoneUnasked) {
    ASSERT_TRUE(next(11)) << log();
    send(11, Data{});
    auto state = next(10);
    ASSERT_TRUE(state) << log();
    EXPECT_EQ(firstUnlocked(*state), false);
    send(12, ackBytes(false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored("TQDRemoteAcknowledgedState") == platform::Value(false); },
                                       kPatience)) << log();
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(false).ok());
    state = next(10);
    ASSERT_TRUE(state) << log();
    EXPECT_EQ(firstUnlocked(*state), true);
}

TEST_F(TetherlinkDaemonRelayProcessTest, WithoutAPrivateClientThePairedSyncAnnouncementFailsAfterItsWait) {
    const std::string id = send(15, Data{});
    auto ack = next(16);
    ASSERT_TRUE(ack) << log();
    auto proto = connectivity::TQDProtoTwinstartComplicationsStartedAck::initWithData(ack->payload.asData());
    ASSERT_TRUE(proto);
    EXPECT_FALSE(proto->success());
    EXPECT_EQ(ack->priority, 200);
    EXPECT_EQ(queueOne(*ack), "TQDProtoTwinstartComplicationsStartedAck");
    EXPECT_EQ(platform::getOr<std::string>(ack->options, hop::HOPSendMessageOptionPeerResponseIdentifierKey, {}), id);
    EXPECT_TRUE(logSays("privateClientConnectTimerFired"));
}

TEST_F(TetherlinkDaemonRelayProcessTest, PingsWaitForThePrivateClientAndGoOnceForEachApp) {
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(phone_->ackFor(sendComplication())) << log();
    EXPECT_EQ(occurrences(log(), "no private clients connected. Notifying anyone listening to reconnect"), 2u) << log();
    auto manager = complicationsManager();
    ASSERT_TRUE(manager.says(std::string("ping ") + kExtension)) << manager.text() << log();
    // One more now goes at once; the two before went as one.
    ASSERT_TRUE(phone_->ackFor(sendComplication()));
    EXPECT_TRUE(testsupport::waitUntil([&] { return occurrences(manager.text(), "ping ") == 2; }, kPatience))
        << manager.text();
    EXPECT_EQ(occurrences(manager.text(), "ping "), 2u);
}

TEST_F(TetherlinkDaemonRelayProcessTest, TheTestToolAloneGetsPingsAndPrivilegeQuestions) {
    auto tool = testTool();
    ASSERT_TRUE(tool.says("connected"));
    auto app = start("tools/tetherapp/tetherapp", {"serve"});
    EXPECT_TRUE(tool.says(std::string("privileged? ") + kExtension)) << tool.text() << log();
    ASSERT_TRUE(phone_->ackFor(sendComplication()));
    EXPECT_TRUE(tool.says(std::string("ping ") + kExtension)) << tool.text() << log();
}

TEST_F(TetherlinkDaemonRelayProcessTest, InjectedPayloadsEndLikeThePhonesOrGetTheirError) {
    const std::string container = extensionContainer();
    ASSERT_FALSE(container.empty());
    auto app = start("tools/tetherapp/tetherapp", {"serve"});
    auto tool = testTool({"inject", kCommunicationID, "appcontext", "context"});
    EXPECT_TRUE(tool.says("injected appcontext error=none")) << tool.text() << log();
    EXPECT_TRUE(app.says(std::string("context pairing=") + kPhone)) << app.text() << log();

    auto bogus = testTool({"inject", kCommunicationID, "bogus", "x"});
    EXPECT_TRUE(bogus.says("injected bogus error=22")) << bogus.text();
    EXPECT_TRUE(logSays("unsupported fake protobuf type: bogus"));

    std::filesystem::create_directories(container + "/Documents");
    const std::string file = container + "/Documents/file.data";
    { std::ofstream(file) << "file"; }
    auto forged = testTool({"file", kCommunicationID, file, "forged-token"});
    EXPECT_TRUE(forged.says("injected file error=13")) << forged.text();
    EXPECT_TRUE(fs::exists(file));

    // Two at once: each has a file of its own, and both are stored.
    auto twice = testTool({"inject", kCommunicationID, "userinfo", "one", "two"});
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return occurrences(twice.text(), "injected userinfo error=none") == 2; }, kPatience))
        << twice.text() << log();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return filesNamed(container, platform::tetherlink::TQUserInfoTransferObjectFileName) == 2; }, kPatience))
        << log();
}

// A private client that connects within the wait is given the announcement at once, and the
// phone hears of its success. The real time scale: nothing here waits for the 30 seconds.
class TetherlinkDaemonRelayRealTimeProcessTest : public TetherlinkDaemonRelayProcessTest {
protected:
    TetherlinkDaemonRelayRealTimeProcessTest() : TetherlinkDaemonRelayProcessTest(1.0) {}
};

TEST_F(TetherlinkDaemonRelayRealTimeProcessTest, AClientWithinTheWaitAnswersTheLatestAnnouncement) {
    send(15, Data{});
    const std::string second = send(15, Data{});
    ASSERT_TRUE(logSays("giving them 30 seconds to connect")) << log();
    EXPECT_EQ(occurrences(log(), "giving them 30 seconds to connect"), 1u);
    auto manager = complicationsManager();
    ASSERT_TRUE(manager.says("twinstart")) << manager.text() << log();
    auto ack = next(16);
    ASSERT_TRUE(ack) << log();
    auto proto = connectivity::TQDProtoTwinstartComplicationsStartedAck::initWithData(ack->payload.asData());
    ASSERT_TRUE(proto);
    EXPECT_TRUE(proto->success());
    EXPECT_EQ(platform::getOr<std::string>(ack->options, hop::HOPSendMessageOptionPeerResponseIdentifierKey, {}), second);
    EXPECT_EQ(occurrences(manager.text(), "twinstart"), 1u);
    EXPECT_EQ(log().find("privateClientConnectTimerFired"), std::string::npos);
}

// Unprivileged local processes against the private service.
class TetherlinkDaemonPrivateAttackProcessTest : public TetherlinkDaemonRelayProcessTest {
protected:
    std::unique_ptr<testsupport::Process> attacker(std::vector<std::string> argv, const std::string& out) {
        auto started = testsupport::Process::start(
            {std::move(argv), testsupport::environmentWith({"VELBIN_ROOT=" + device.root()}), out, {}});
        EXPECT_TRUE(started.ok());
        return started.ok() ? std::move(*started) : nullptr;
    }
};

TEST_F(TetherlinkDaemonPrivateAttackProcessTest, FloodsStalledReadersAndBadFramesLeaveThePrivateClientServed) {
    const pid_t daemon = device.servicePid(tetherd::kTQDServiceLabel);
    ASSERT_GT(daemon, 0);
    const long before = testsupport::statusField(daemon, "VmRSS");
    const char* name = platform::tetherlink::kTQPrivateServiceName;
    const std::string socket = device.hostPath("/private/var/run/tube/") + name;
    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    const std::string frames = testsupport::builtProgram("tests/containers/front/clients/crated_frame_attacker");
    const std::string out = device.scratch("private-attack");
    std::vector<std::unique_ptr<testsupport::Process>> attackers;
    attackers.push_back(attacker({idle, "--uid", "65534", name, "hold", "40"}, out + ".hold"));
    attackers.push_back(attacker({idle, "--uid", "65533", name, "flood", "4", "2000", "selector=reconnect"}, out + ".flood"));
    attackers.push_back(attacker({frames, socket, "data", "4", "8000000"}, out + ".data"));
    attackers.push_back(attacker({frames, socket, "partial", "4", "4000000"}, out + ".partial"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return testsupport::readText(out + ".data").find("sent") != std::string::npos &&
               testsupport::readText(out + ".partial").find("sent") != std::string::npos;
    }, kPatience));

    ASSERT_TRUE(phone_->ackFor(sendComplication()));
    auto manager = complicationsManager();
    EXPECT_TRUE(manager.says(std::string("ping ") + kExtension)) << manager.text() << log();
    EXPECT_EQ(log().find("private client reconnected"), std::string::npos) << "an unentitled call was served";
    EXPECT_EQ(device.servicePid(tetherd::kTQDServiceLabel), daemon);
    if (testsupport::kResidentMemoryIsMeaningful && before > 0) {
        EXPECT_LT(testsupport::statusField(daemon, "VmRSS"), before + 64 * 1024) << "kB resident after the attacks";
    }
    for (auto& a : attackers)
        if (a)
            a->stop(1s);
}

// A tool that becomes an unsigned program with its injection in flight: the daemon goes on,
// and the new program has no private connection of its own.
TEST_F(TetherlinkDaemonPrivateAttackProcessTest, AnExecMidRequestLeavesTheNewProgramUnprivileged) {
    const pid_t daemon = device.servicePid(tetherd::kTQDServiceLabel);
    auto tool = testTool({"exec", kCommunicationID,
                          testsupport::builtProgram("tests/connectivity/daemon/clients/tetherprivate_unsigned")});
    ASSERT_TRUE(tool.says("exec ")) << tool.text();
    EXPECT_TRUE(logSays("Denying connection from bundle ID")) << log();
    ASSERT_TRUE(phone_->ackFor(sendComplication()));
    auto manager = complicationsManager();
    EXPECT_TRUE(manager.says(std::string("ping ") + kExtension)) << manager.text() << log();
    EXPECT_EQ(tool.text().find("ping "), std::string::npos) << tool.text();
    EXPECT_EQ(device.servicePid(tetherd::kTQDServiceLabel), daemon);
}

// The tool's file becomes a link to a file of root's between its token and the injection:
// the daemon, root, neither follows it nor delivers anything.
TEST_F(TetherlinkDaemonPrivateAttackProcessTest, ALinkPlantedAfterTheTokenIsNotFollowed) {
    const std::string container = extensionContainer();
    ASSERT_FALSE(container.empty());
    const std::string secret = device.hostPath("/private/var/secret-of-root");
    { std::ofstream(secret) << "secret"; }
    const std::string own = device.scratch("tool-file");
    { std::ofstream(own) << "mine"; }
    auto tool = testTool({"swapped", kCommunicationID, own, secret});
    EXPECT_TRUE(tool.says("injected file error=13")) << tool.text() << log();
    EXPECT_EQ(fileText(secret), "secret");
    EXPECT_EQ(filesNamed(container, platform::tetherlink::TQFileTransferDataFileName), 0u);
    EXPECT_EQ(filesNamed(container, "secret-of-root"), 0u);
}

} // namespace
