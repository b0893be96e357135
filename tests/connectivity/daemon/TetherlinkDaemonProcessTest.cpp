// tetherd under svcmgr with hopd, the application registry and a fixture watch app: the
// example extension on Tetherlink, the private test tool and the simulated phone.
#include "connectivity/launch/TQDServiceDefinition.h"
#include "connectivity/protobuf/TQDProtoApplicationContext.h"
#include "connectivity/protobuf/TQDProtoDaemonClientsInformation.h"
#include "connectivity/protobuf/TQDProtoMessageRequest.h"
#include "connectivity/protobuf/TQDProtoMessageResponse.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/notify/Notify.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/statecapture/StateCapture.h"
#include "platform/tube/UnixSocket.h"
#include "platform/workspace/MXWristelApplicationManagerConnection.h"
#include "tests/connectivity/daemon/TetherdProcessFixture.h"
#include "tests/support/ClientProcess.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include "platform/dispatch/Queue.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <sstream>

namespace {

using namespace tetherdtest;

using platform::Data;
using platform::Dictionary;

class TetherlinkDaemonProcessTest : public tetherdtest::TetherdProcessFixture {
protected:
    // A client in the background; its lines go to a file of its own.
    using Client = testsupport::ClientProcess;
    Client start(const std::string& program, const std::vector<std::string>& args) {
        Client c(device, program, args);
        EXPECT_TRUE(c.started()) << program;
        return c;
    }
    // The private tool answers yes, so sessions of apps in the background reach them too.
    Client startPrivateTool() {
        auto tool = start("tools/tetherapp/tetherprivate", {});
        EXPECT_TRUE(tool.says("connected"));
        return tool;
    }
    Client startApp(const std::vector<std::string>& args) {
        auto app = start("tools/tetherapp/tetherapp", args);
        EXPECT_TRUE(app.says("state reachable=")) << app.text() << log();
        return app;
    }

    std::optional<phone::LinkSend> nextProtobuf(int64_t type) {
        for (int i = 0; i < 50; ++i) {
            auto s = phone_->nextSend();
            if (!s)
                return std::nullopt;
            phone_->ack(s->identifier, true);
            if (s->protobufType == type)
                return s;
        }
        return std::nullopt;
    }
    std::string sendProtobuf(int64_t type, const Data& bytes, const std::string& subService) {
        phone::SendOptions so;
        so.protobufType = type;
        so.options = Dictionary{{platform::hop::HOPSendMessageOptionSubServiceKey, subService}};
        auto id = phone_->sendProtobuf(kService, bytes, so);
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : "";
    }

};

TEST_F(TetherlinkDaemonProcessTest, AnAppGetsItsSessionAndAnswersThePhonesRequest) {
    auto tool = startPrivateTool();
    auto app = startApp({"serve"});
    EXPECT_TRUE(app.says("state reachable=1 pairing=" + std::string(kPhone))) << app.text() << log();
    EXPECT_TRUE(tool.says("privileged? com.example.watchapp.extension"));

    connectivity::TQDProtoMessageRequest request;
    request.setVersion(1);
    request.setClientData(Data{'h', 'i'});
    request.setExpectsResponse(true);
    const std::string id = sendProtobuf(1, request.data(), kCommunicationID);
    ASSERT_TRUE(phone_->ackFor(id)) << log();
    EXPECT_TRUE(app.says("request " + id + " hi")) << app.text();
    auto reply = nextProtobuf(2);
    ASSERT_TRUE(reply) << log();
    auto response = connectivity::TQDProtoMessageResponse::initWithData(reply->payload.asData());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->errorCode(), 0u);
    EXPECT_EQ(reply->options.count(platform::hop::HOPSendMessageOptionPeerResponseIdentifierKey), 1u);
    EXPECT_EQ(platform::getOr<std::string>(reply->options, platform::hop::HOPSendMessageOptionPeerResponseIdentifierKey, {}),
              id);
}

// The phone's daemon announcing its start (type 4) is answered with the reachable apps
// (type 5): none at first, the app once it is connected and reachable.
TEST_F(TetherlinkDaemonProcessTest, ACounterpartStartIsAnsweredWithTheReachableApps) {
    auto reachableApps = [&]() -> std::optional<platform::Array> {
        auto sent = nextProtobuf(5);
        if (!sent || !sent->payload.isData())
            return std::nullopt;
        auto proto = connectivity::TQDProtoDaemonClientsInformation::initWithData(sent->payload.asData());
        if (!proto || !proto->informationData())
            return std::nullopt;
        auto value = platform::readPropertyList(*proto->informationData());
        if (!value || !value->isArray())
            return std::nullopt;
        return value->asArray();
    };
    ASSERT_TRUE(phone_->ackFor(sendProtobuf(4, Data{}, kCommunicationID))) << log();
    auto none = reachableApps();
    ASSERT_TRUE(none) << log();
    EXPECT_TRUE(none->empty());

    auto tool = startPrivateTool();
    auto app = startApp({"serve"});
    ASSERT_TRUE(app.says("state reachable=1")) << app.text() << log();
    ASSERT_TRUE(phone_->ackFor(sendProtobuf(4, Data{}, kCommunicationID))) << log();
    std::optional<platform::Array> apps;
    for (int i = 0; i < 10 && !(apps && !apps->empty()); ++i)
        apps = reachableApps();
    ASSERT_TRUE(apps) << log();
    EXPECT_EQ(platform::Value(*apps), platform::Value(platform::Array{platform::Value(kCommunicationID)}));
}

// Stored content is offered once per activation, however often the session state is pushed
// after: the app coming to the foreground and going back pushes it twice more.
TEST_F(TetherlinkDaemonProcessTest, StoredContentIsOfferedOncePerActivationWhateverIsPushedAfter) {
    auto count = [](const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };
    auto tool = startPrivateTool();
    auto app = startApp({"serve"});
    ASSERT_TRUE(app.says("file pairing=")) << app.text() << log(); // the offer, file kind last
    for (int64_t active : {1, 0}) {
        writePlist(host(platform::workspace::kMXHostingStatePath),
                   {{"UIStates", Dictionary{{"com.example.watchapp", Dictionary{{"1", active}}}}}});
        ASSERT_EQ(notify_post(platform::workspace::kMXHostingStateChanged), NOTIFY_STATUS_OK);
        ASSERT_TRUE(testsupport::waitUntil([&] { return count(app.text(), "state reachable=") == size_t(3 - active); },
                                           kPatience))
            << app.text() << log();
    }
    // A context after the pushes is told after them: by then a second offer would be in.
    connectivity::TQDProtoApplicationContext context;
    context.setVersion(1);
    context.setClientData(Data{'x'});
    ASSERT_TRUE(phone_->ackFor(sendProtobuf(3, context.data(), kCommunicationID))) << log();
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(app.text(), "context pairing=") == 2; }, kPatience))
        << app.text();
    EXPECT_EQ(count(app.text(), "file pairing="), 1u) << app.text();
    EXPECT_EQ(count(app.text(), "userinfo pairing="), 1u) << app.text();
}

TEST_F(TetherlinkDaemonProcessTest, ASecondConnectionOfAnAppTakesOverAndTheFirstsEndClearsNothing) {
    auto tool = startPrivateTool();
    auto first = startApp({"serve"});
    auto second = startApp({"serve"});
    ASSERT_TRUE(logSays("Accepting new connection from client with bundle ID com.example.watchapp.extension"));
    first.stop(std::chrono::seconds(1));
    EXPECT_TRUE(logSays("TUBE connection invalidated"));

    connectivity::TQDProtoMessageRequest request;
    request.setVersion(1);
    request.setClientData(Data{'t', 'w', 'o'});
    const std::string id = sendProtobuf(1, request.data(), kCommunicationID);
    EXPECT_TRUE(second.says("request " + id + " two")) << second.text() << log();
    EXPECT_EQ(log().find("connection: <(null)>"), std::string::npos) << log();
    EXPECT_EQ(log().find("Creating new client", log().find("Creating new client") + 1), std::string::npos);
}

TEST_F(TetherlinkDaemonProcessTest, NoSessionStateReachesAnAppWhileNoPrivateClientAnswers) {
    auto app = start("tools/tetherapp/tetherapp", {"serve"});
    EXPECT_TRUE(app.says("activated error=none"));
    EXPECT_TRUE(logSays("no private clients connected. Notifying anyone listening to reconnect"));
    EXPECT_EQ(app.text().find("state "), std::string::npos);
    auto tool = startPrivateTool();
    EXPECT_TRUE(app.says("state reachable=1")) << app.text() << log();
}

TEST_F(TetherlinkDaemonProcessTest, WithoutAPrivateClientEachUpdateOfAClientAsksForOneOnce) {
    std::atomic<int> posts = 0;
    int token = 0;
    ASSERT_EQ(notify_register_dispatch(platform::tetherlink::TQPrivateServiceShouldConnectNotification, &token,
                                       platform::dispatch::Queue::serial("should-connect"), [&](int) { ++posts; }),
              NOTIFY_STATUS_OK);
    auto first = start("tools/tetherapp/tetherapp", {"serve"});
    EXPECT_TRUE(first.says("activated error=none"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return posts >= 1; }, kPatience));
    // Another connection of the same app takes the client over without updating it again.
    auto second = start("tools/tetherapp/tetherapp", {"serve"});
    EXPECT_TRUE(second.says("activated error=none"));
    EXPECT_TRUE(logSays("TUBE connection invalidated")) << log();
    EXPECT_EQ(posts, 1);
    notify_cancel(token);
}

// The app's second activation names another phone and pushes nothing; its third, for the
// active phone, pushes the state again, so a push from the second would have come before it.
TEST_F(TetherlinkDaemonProcessTest, ActivatingForAnotherPhoneMeansASwitchHadStartedAndPushesNothing) {
    auto tool = startPrivateTool();
    auto app = startApp({"pairing", "0B7D4E2A-1C3F-4A6B-9E8D-5F2A7C1B3D90"});
    EXPECT_TRUE(logSays("switch had started")) << log();
    EXPECT_TRUE(logSays("activating for currently active counterpart")) << log();
    auto states = [&] {
        const std::string t = app.text();
        size_t n = 0;
        for (size_t at = t.find("state ", t.find("reactivating")); at != std::string::npos; at = t.find("state ", at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(app.says("reactivating")) << app.text();
    EXPECT_TRUE(testsupport::waitUntil([&] { return states() >= 1; }, kPatience)) << app.text();
    EXPECT_EQ(states(), 1u) << app.text();
}

TEST_F(TetherlinkDaemonProcessTest, UIStateValuesThatAreNotNumbersCountAsBackground) {
    auto tool = startPrivateTool();
    auto app = startApp({"serve"});
    auto report = [&](const Dictionary& entry) {
        writePlist(host(platform::workspace::kMXHostingStatePath),
                   {{"UIStates", Dictionary{{"com.example.watchapp", entry}}}});
        ASSERT_EQ(notify_post(platform::workspace::kMXHostingStateChanged), NOTIFY_STATUS_OK);
    };
    // The flags are private in the log; a change of the background state is logged, and the
    // client's description says when it is in use.
    auto changes = [&] {
        const std::string l = log();
        size_t n = 0;
        for (size_t at = l.find("App state changed background state"); at != std::string::npos;
             at = l.find("App state changed background state", at + 1))
            ++n;
        return n;
    };
    report({{"1", 1}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes() == 1; }, kPatience)) << log();
    EXPECT_NE(log().find("isInUse: YES>, App state changed"), std::string::npos) << log();
    report({{"1", std::string("1")}, {"2", Data{1}}, {"4", Dictionary{{"1", 1}}}, {"8", platform::Array{1}}});
    EXPECT_TRUE(testsupport::waitUntil([&] { return changes() == 2; }, kPatience)) << log();
    const std::string l = log();
    const size_t last = l.rfind("App state changed background state");
    ASSERT_NE(last, std::string::npos);
    const std::string line = l.substr(l.rfind('\n', last) + 1, last - l.rfind('\n', last));
    EXPECT_EQ(line.find("isInUse: YES"), std::string::npos) << line;
}

// Only the app's own bundles, the extension or its watch app, end its client; the phone's
// next request then finds none.
TEST_F(TetherlinkDaemonProcessTest, ATerminationOfTheAppsBundlesDropsItsClient) {
    auto tool = startPrivateTool();
    auto removals = [&] {
        const std::string l = log();
        size_t n = 0;
        for (size_t at = l.find("removing client: com.example.phone"); at != std::string::npos;
             at = l.find("removing client: com.example.phone", at + 1))
            ++n;
        return n;
    };
    auto terminate = [&](const std::string& bundleID) {
        ASSERT_EQ(device.run(testsupport::builtProgram("platform/appstate/appstatectl"), {"set", bundleID, "1"}).exitCode, 0);
    };
    auto app = startApp({"serve"});
    terminate("com.example.unwatched");
    terminate("com.example.watchapp.extension");
    EXPECT_TRUE(testsupport::waitUntil([&] { return removals() == 1; }, kPatience)) << log();
    connectivity::TQDProtoMessageRequest request;
    request.setVersion(1);
    sendProtobuf(1, request.data(), kCommunicationID);
    EXPECT_TRUE(logSays("without an active watch app")) << log();

    auto again = startApp({"serve"});
    terminate("com.example.watchapp");
    EXPECT_TRUE(testsupport::waitUntil([&] { return removals() == 2; }, kPatience)) << log();
    EXPECT_EQ(removals(), 2u);
}

// An installed extension whose phone app the registry cannot name has no communication
// identifier, so its connection is refused.
TEST_F(TetherlinkDaemonProcessTest, AnExtensionWhoseCompanionIsUnknownIsRefused) {
    workspacectl::FixtureAppLayout orphan;
    orphan.id = "com.example.orphan";
    orphan.companion = "";
    auto reply = ask(kInstaller, {"install", makeItem(orphan, "orphan")});
    ASSERT_TRUE(ok(reply)) << platform::Value(reply).description();
    auto tool = startPrivateTool();
    auto app = start("tests/connectivity/daemon/clients/tetherapp_orphan", {"serve"});
    EXPECT_TRUE(logSays("could not resolve communication ID")) << log();
    EXPECT_TRUE(app.says("activated error=")) << app.text();
    EXPECT_EQ(app.text().find("activated error=none"), std::string::npos) << app.text();
    EXPECT_EQ(log().find("Creating new client"), std::string::npos) << log();
}

TEST_F(TetherlinkDaemonProcessTest, TheWindowShutsAtTenAndOpensAgainOnceSixAreLeft) {
    auto tool = startPrivateTool();
    auto app = startApp({"send", "11"});
    ASSERT_TRUE(app.says("accepted 10 ")) << app.text();
    const std::string text = app.text();
    EXPECT_NE(text.find("accepted 8 1 1"), std::string::npos) << text;
    EXPECT_NE(text.find("accepted 9 1 0"), std::string::npos) << text;
    EXPECT_NE(text.find("accepted 10 0 0"), std::string::npos) << text;

    std::vector<phone::LinkSend> requests;
    while (requests.size() < 10) {
        auto s = phone_->nextSend();
        ASSERT_TRUE(s) << log();
        if (s->protobufType == 1)
            requests.push_back(*s);
        else
            phone_->ack(s->identifier, true);
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(phone_->ack(requests[i].identifier, true).ok());
    EXPECT_TRUE(testsupport::waitUntil([&] {
        auto t = app.text();
        size_t n = 0;
        for (size_t at = t.find("sent "); at != std::string::npos; at = t.find("sent ", at + 1))
            ++n;
        return n == 3;
    }, kPatience)) << app.text();
    EXPECT_EQ(app.text().find("allowed"), std::string::npos);
    ASSERT_TRUE(phone_->ack(requests[3].identifier, true).ok());
    EXPECT_TRUE(app.says("allowed")) << app.text();
}

// Cancelled sends may never report a result, so cancelling all of them opens a shut window.
TEST_F(TetherlinkDaemonProcessTest, CancellingEverythingOpensAShutWindow) {
    auto tool = startPrivateTool();
    auto app = startApp({"cancel", "10"});
    EXPECT_TRUE(app.says("accepted 9 1 0")) << app.text();
    EXPECT_TRUE(app.says("allowed")) << app.text() << log();
}

TEST_F(TetherlinkDaemonProcessTest, ARequestForAnAppNeverConnectedIsAnsweredWith7007) {
    connectivity::TQDProtoMessageRequest request;
    request.setVersion(1);
    request.setExpectsResponse(false);
    const std::string id = sendProtobuf(1, request.data(), kCommunicationID);
    auto reply = nextProtobuf(2);
    ASSERT_TRUE(reply) << log();
    auto response = connectivity::TQDProtoMessageResponse::initWithData(reply->payload.asData());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->errorCode(), 7007u);
    EXPECT_EQ(platform::getOr<std::string>(reply->options, platform::hop::HOPSendMessageOptionPeerResponseIdentifierKey, {}),
              id);
}

TEST_F(TetherlinkDaemonProcessTest, BadMessagesFromThePhoneAreLoggedAndStillAcknowledged) {
    struct Case {
        int64_t type;
        Data bytes;
        const char* logged;
    };
    const Case cases[] = {
        {6, Data{1, 2, 3}, "incomingUnhandledProtobuf unknown type 6"},
        {1, Data{0xff, 0xff, 0xff}, "received "},
        {4, Data{}, "handleCounterpartDaemonDidStart"},
    };
    for (const auto& c : cases) {
        const std::string id = sendProtobuf(c.type, c.bytes, kCommunicationID);
        auto ack = phone_->ackFor(id);
        ASSERT_TRUE(ack) << c.type;
        EXPECT_TRUE(ack->ok) << c.type;
        EXPECT_TRUE(logSays(c.logged)) << c.logged;
    }
    // Type 4 makes the watch tell which apps are reachable: none.
    auto information = nextProtobuf(5);
    ASSERT_TRUE(information) << log();
}

TEST_F(TetherlinkDaemonProcessTest, APrivateEntitlementGivenAsAnArrayIsDenied) {
    auto tool = start("tests/connectivity/daemon/clients/tetherlink_private_tool_array", {});
    EXPECT_TRUE(logSays("Denying connection from bundle ID com.velbin.tetherlink.testtool"));
    auto app = start("tools/tetherapp/tetherapp", {"serve"});
    EXPECT_TRUE(app.says("activated error=none"));
    EXPECT_EQ(app.text().find("state "), std::string::npos);
}

TEST_F(TetherlinkDaemonProcessTest, AUserInfoFileOutsideTheAppsContainerIsRefusedUnread) {
    auto tool = startPrivateTool();
    const std::string secret = device.hostPath("/private/var/secret-of-root");
    { std::ofstream(secret) << "secret"; }
    auto app = startApp({"userinfo", secret});
    EXPECT_TRUE(app.says("userinfo error=7013")) << app.text() << log();
    // Nothing went to the phone but the daemon's own clients information.
    while (auto s = phone_->nextSend(std::chrono::milliseconds(300))) {
        EXPECT_TRUE(s->path.empty()) << s->path;
        phone_->ack(s->identifier, true);
    }
}

TEST_F(TetherlinkDaemonProcessTest, AnIdentifierThatIsNoUUIDIsRefusedWith7001BeforeSending) {
    auto tool = startPrivateTool();
    auto app = startApp({"badid"});
    EXPECT_TRUE(app.says("sent not-a-uuid error=7001")) << app.text() << log();
    EXPECT_TRUE(app.says("accepted 1 1"));
}

TEST_F(TetherlinkDaemonProcessTest, TheStateDumpIsTitledAndEndsAndSigtermEndsTheDaemonWhichComesBack) {
    auto tool = startPrivateTool();
    auto app = startApp({"serve"});
    ASSERT_EQ(notify_post(platform::statecapture::kStateCaptureRequestNotification), NOTIFY_STATUS_OK);
    const std::string dir = device.hostPath(platform::statecapture::kStateCaptureDirectory);
    std::string recordPath;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::error_code ec;
        // The finished record only: the one being written is a temporary file beside it.
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.path().filename().string().rfind("tetherd-", 0) == 0 && entry.path().extension() == ".state")
                recordPath = entry.path();
        return !recordPath.empty();
    }, kPatience)) << log();
    const std::string bytes = fileText(recordPath);
    platform::statecapture::StateRecord record(platform::statecapture::StateRecord::Unknown, "", {});
    ASSERT_TRUE(platform::statecapture::StateRecord::parse(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &record));
    EXPECT_EQ(record.title(), "Tetherlink State");
    EXPECT_EQ(record.kind(), platform::statecapture::StateRecord::SerializedObject);
    auto text = platform::readPropertyList(record.data());
    ASSERT_TRUE(text && text->isString());
    const std::string& dump = text->asString();
    const std::string end = "Tetherlink State End\n";
    ASSERT_GE(dump.size(), end.size());
    EXPECT_EQ(dump.substr(dump.size() - end.size()), end);
    EXPECT_NE(dump.find("TQDSystemMonitor\n"), std::string::npos);
    EXPECT_NE(dump.find("Communication ID: com.example.phone"), std::string::npos) << dump;

    const pid_t pid = device.servicePid(tetherd::kTQDServiceLabel);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_TRUE(logSays("SIGTERM received, shutting down."));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const pid_t now = device.servicePid(tetherd::kTQDServiceLabel);
        return now > 0 && now != pid;
    }, kPatience)) << device.serviceManagerLog();
}

} // namespace

namespace {

using namespace std::chrono_literals;

// Unprivileged local processes against tetherd's public service.
class TetherlinkDaemonAttackProcessTest : public TetherlinkDaemonProcessTest {
protected:
    std::unique_ptr<testsupport::Process> attacker(std::vector<std::string> argv, const std::string& out) {
        auto started = testsupport::Process::start(
            {std::move(argv), testsupport::environmentWith({"VELBIN_ROOT=" + device.root()}), out, {}});
        EXPECT_TRUE(started.ok());
        return started.ok() ? std::move(*started) : nullptr;
    }
    std::string extensionContainer() {
        Dictionary app = record("com.example.watchapp");
        auto plugins = platform::getOr<platform::Array>(app, "addonkitPlugins", {});
        if (plugins.empty() || !plugins[0].isDictionary())
            return {};
        return platform::getOr<std::string>(plugins[0].asDictionary(), "dataContainerURL", "");
    }
};

TEST_F(TetherlinkDaemonAttackProcessTest, FloodsStalledReadersAndBadFramesLeaveOtherAppsServed) {
    const pid_t daemon = device.servicePid(tetherd::kTQDServiceLabel);
    ASSERT_GT(daemon, 0);
    const long before = testsupport::statusField(daemon, "VmRSS");
    const std::string socket = device.hostPath("/private/var/run/tube/") + platform::tetherlink::kTQServiceName;
    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    const std::string frames = testsupport::builtProgram("tests/containers/front/clients/crated_frame_attacker");
    const std::string out = device.scratch("attack");
    std::vector<std::unique_ptr<testsupport::Process>> attackers;
    attackers.push_back(attacker({idle, "--uid", "65534", platform::tetherlink::kTQServiceName, "hold", "40"}, out + ".hold"));
    attackers.push_back(attacker({idle, "--uid", "65533", platform::tetherlink::kTQServiceName, "flood", "4", "2000",
                                  "selector=cancelAllOutstandingMessages"},
                                 out + ".flood"));
    attackers.push_back(attacker({frames, socket, "data", "4", "8000000"}, out + ".data"));
    attackers.push_back(attacker({frames, socket, "partial", "4", "4000000"}, out + ".partial"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return testsupport::readText(out + ".data").find("sent") != std::string::npos &&
               testsupport::readText(out + ".partial").find("sent") != std::string::npos;
    }, 20s));

    auto tool = startPrivateTool();
    auto app = startApp({"serve"});
    connectivity::TQDProtoMessageRequest request;
    request.setVersion(1);
    request.setClientData(Data{'o', 'k'});
    const std::string id = sendProtobuf(1, request.data(), kCommunicationID);
    EXPECT_TRUE(app.says("request " + id + " ok")) << app.text() << log();
    EXPECT_TRUE(nextProtobuf(2));
    EXPECT_EQ(device.servicePid(tetherd::kTQDServiceLabel), daemon);
    if (testsupport::kResidentMemoryIsMeaningful && before > 0) {
        EXPECT_LT(testsupport::statusField(daemon, "VmRSS"), before + 64 * 1024) << "kB resident after the attacks";
    }
    for (auto& a : attackers)
        if (a)
            a->stop(1s);
}

// A user-info file must lie in the app's own container; a link planted there that leads out
// of it is not followed.
TEST_F(TetherlinkDaemonAttackProcessTest, AUserInfoLinkOutOfTheContainerIsRefusedAndAFileInItIsSent) {
    const std::string container = extensionContainer();
    ASSERT_FALSE(container.empty());
    const std::string secret = device.hostPath("/private/var/secret-of-root");
    { std::ofstream(secret) << "secret"; }
    std::filesystem::create_directories(container + "/Library");
    const std::string link = container + "/Library/escape";
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    const std::string inside = container + "/Library/userinfo.data";
    { std::ofstream(inside) << "user info"; }

    auto tool = startPrivateTool();
    auto refused = startApp({"userinfo", link});
    EXPECT_TRUE(refused.says("userinfo error=7013")) << refused.text() << log();
    refused.stop(1s);

    auto sent = startApp({"userinfo", inside});
    EXPECT_TRUE(sent.says("userinfo error=none")) << sent.text() << log();
    std::optional<phone::LinkSend> resource;
    while (auto s = phone_->nextSend()) {
        phone_->ack(s->identifier, true);
        if (!s->path.empty()) {
            resource = s;
            break;
        }
    }
    ASSERT_TRUE(resource) << log();
    EXPECT_EQ(resource->priority, 200);
    EXPECT_EQ(platform::getOr<int64_t>(resource->metadata, "t", 0), 2);
    EXPECT_TRUE(platform::getOr<bool>(resource->options, platform::hop::HOPSendMessageOptionNonWakingKey, false));
    EXPECT_EQ(fileText(resource->path), "user info");
}

// Files leave at 200 for an app entitled to increased priority, else at 100.
TEST_F(TetherlinkDaemonAttackProcessTest, FilesGoAtTheirAppsPriority) {
    const std::string container = extensionContainer();
    ASSERT_FALSE(container.empty());
    std::filesystem::create_directories(container + "/Documents");
    const std::string file = container + "/Documents/file.data";
    { std::ofstream(file) << "file"; }
    auto tool = startPrivateTool();
    struct Case {
        const char* program;
        int64_t priority;
    };
    const Case cases[] = {{"tools/tetherapp/tetherapp", 200},
                          {"tests/connectivity/daemon/clients/tetherapp_plain_priority", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        auto app = start(c.program, {"file", file});
        ASSERT_TRUE(app.says("file error=none")) << app.text() << log();
        std::optional<phone::LinkSend> resource;
        while (auto s = phone_->nextSend()) {
            phone_->ack(s->identifier, true);
            if (!s->path.empty()) {
                resource = s;
                break;
            }
        }
        ASSERT_TRUE(resource) << log();
        EXPECT_EQ(resource->priority, c.priority);
        EXPECT_EQ(platform::getOr<int64_t>(resource->metadata, "t", 0), 1);
        EXPECT_EQ(fileText(resource->path), "file");
        app.stop(1s);
    }
}

TEST_F(TetherlinkDaemonAttackProcessTest, AFileWithATokenNoOneIssuedIsRefusedWith7013AndNothingIsSent) {
    const std::string container = extensionContainer();
    ASSERT_FALSE(container.empty());
    std::filesystem::create_directories(container + "/Documents");
    const std::string file = container + "/Documents/file.data";
    { std::ofstream(file) << "file"; }
    auto tool = startPrivateTool();
    auto app = startApp({"forgedfile", file});
    EXPECT_TRUE(app.says("file error=7013")) << app.text() << log();
    while (auto s = phone_->nextSend(std::chrono::milliseconds(300))) {
        EXPECT_TRUE(s->path.empty()) << s->path;
        phone_->ack(s->identifier, true);
    }
}

// An app that becomes another program with a request in flight: the daemon goes on serving,
// and the new program, unsigned, is no client under the old one's identity.
TEST_F(TetherlinkDaemonAttackProcessTest, AnExecMidRequestLeavesTheNewProgramWithoutASession) {
    const pid_t daemon = device.servicePid(tetherd::kTQDServiceLabel);
    auto tool = startPrivateTool();
    auto app = startApp({"exec", testsupport::builtProgram("tests/connectivity/daemon/clients/tetherapp_unsigned")});
    ASSERT_TRUE(app.says("exec ")) << app.text();
    EXPECT_TRUE(logSays("could not resolve communication ID")) << log();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const std::string t = app.text();
        return t.find("activated error=", t.find("exec ")) != std::string::npos;
    }, kPatience)) << app.text();
    const std::string after = app.text().substr(app.text().find("exec "));
    EXPECT_EQ(after.find("activated error=none"), std::string::npos) << after;
    EXPECT_EQ(after.find("state "), std::string::npos) << after;

    // The phone's request reaches no one: the old identity's session has no connection.
    EXPECT_TRUE(logSays("TUBE connection invalidated")) << log();
    connectivity::TQDProtoMessageRequest request;
    request.setVersion(1);
    request.setClientData(Data{'n', 'o'});
    const std::string refused = sendProtobuf(1, request.data(), kCommunicationID);
    std::optional<connectivity::TQDProtoMessageResponse> answer;
    for (auto reply = nextProtobuf(2); reply; reply = nextProtobuf(2)) {
        if (platform::getOr<std::string>(reply->options, platform::hop::HOPSendMessageOptionPeerResponseIdentifierKey,
                                         {}) != refused)
            continue;
        auto r = connectivity::TQDProtoMessageResponse::initWithData(reply->payload.asData());
        ASSERT_TRUE(r);
        answer = *r;
        break;
    }
    ASSERT_TRUE(answer) << log();
    EXPECT_EQ(answer->errorCode(), 7007u);
    EXPECT_EQ(after.find("request "), std::string::npos);

    auto again = startApp({"serve"});
    request.setClientData(Data{'o', 'k'});
    const std::string id = sendProtobuf(1, request.data(), kCommunicationID);
    EXPECT_TRUE(again.says("request " + id + " ok")) << again.text() << log();
    EXPECT_EQ(device.servicePid(tetherd::kTQDServiceLabel), daemon);
}

} // namespace
