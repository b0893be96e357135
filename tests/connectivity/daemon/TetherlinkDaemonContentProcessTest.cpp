// Content the phone sends to an app stored by tetherd in the app's data container, and links
// the app planted there never followed by the daemon, which runs as root.
#include "connectivity/launch/TQDServiceDefinition.h"
#include "connectivity/protobuf/TQDProtoApplicationContext.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "tests/platform/workspace/WorkspaceProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using platform::Data;
using platform::Dictionary;
namespace fs = std::filesystem;

constexpr const char* kPhone = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";
constexpr const char* kCommunicationID = "com.example.phone";
constexpr const char* kService = "com.velbin.private.quorl.tetherlink";
constexpr auto kPatience = std::chrono::seconds(20);

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TetherlinkDaemonContentProcessTest : public workspacetest::WorkspaceProcessFixture {
protected:
    void SetUp() override {
        WorkspaceProcessFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok());
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return platform::tube::UnixSocket::isLive(platform::DevicePath(platform::hop::kHOPLinkSocketPath)); },
            kPatience));
        auto r = device.run(testsupport::builtProgram("tools/phone/phone"),
                            {"pair", "--id", kPhone, "--name", "Phone", "--prop", "PQDevicePropertyProductType=Phone9,1"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto reply = ask(kInstaller, {"install", makeItem({})});
        ASSERT_TRUE(ok(reply)) << platform::Value(reply).description() << device.logs();
        ASSERT_TRUE(device.addService(tetherd::TQDServiceDefinition(tetherd::TQDBuiltProgramPath())).ok());
        ASSERT_TRUE(logSays("updated HOP with list of services: [com.example.phone]")) << device.logs();
        auto link = phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok());
        phone_ = std::move(*link);
        ASSERT_TRUE(phone_->hello(kPhone, "Phone").ok());
        container_ = extensionContainer();
        ASSERT_FALSE(container_.empty());
    }

    std::string log() const { return device.serviceLog(tetherd::kTQDServiceLabel); }
    bool logSays(const std::string& text) const {
        return testsupport::waitUntil([&] { return log().find(text) != std::string::npos; }, kPatience);
    }
    std::string extensionContainer() {
        Dictionary app = record("com.example.watchapp");
        auto plugins = platform::getOr<platform::Array>(app, "addonkitPlugins", {});
        if (plugins.empty() || !plugins[0].isDictionary())
            return {};
        return platform::getOr<std::string>(plugins[0].asDictionary(), "dataContainerURL", "");
    }
    phone::SendOptions toApp() const {
        phone::SendOptions so;
        so.options = Dictionary{{platform::hop::HOPSendMessageOptionSubServiceKey, std::string(kCommunicationID)}};
        return so;
    }
    std::string sendContext(const std::string& text) {
        connectivity::TQDProtoApplicationContext context;
        context.setVersion(1);
        context.setClientData(Data(text.begin(), text.end()));
        auto so = toApp();
        so.protobufType = 3;
        auto id = phone_->sendProtobuf(kService, context.data(), so);
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : "";
    }
    std::string sendFile(const std::string& name, const std::string& text) {
        const std::string path = device.scratch(name);
        std::ofstream(path) << text;
        auto id = phone_->sendResource(kService, path, Dictionary{{"t", int64_t(1)}}, toApp());
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : "";
    }
    // The folder of the phone's pairing identifier, once the daemon has made it.
    std::string pairingFolder() const {
        std::string found;
        testsupport::waitUntil([&] {
            std::error_code ec;
            for (auto& entry : fs::directory_iterator(container_ + "/Library/Tetherlink", ec))
                found = entry.path().string();
            return !found.empty();
        }, kPatience);
        return found;
    }

    // A client in the background; its lines go to a file of its own.
    struct Client {
        std::unique_ptr<testsupport::Process> process;
        std::string out;
        std::string text() const { return fileText(out); }
        bool says(const std::string& line) const {
            return testsupport::waitUntil([&] { return text().find(line) != std::string::npos; }, kPatience);
        }
    };
    Client start(const std::string& program, const std::string& argument = {}) {
        Client c;
        c.out = device.scratch(fs::path(program).filename().string() + ".out");
        std::vector<std::string> argv{testsupport::builtProgram(program)};
        if (!argument.empty())
            argv.push_back(argument);
        auto launch = device.launch(argv);
        launch.stdoutPath = c.out;
        launch.stderrPath = c.out + ".err";
        auto p = testsupport::Process::start(launch);
        EXPECT_TRUE(p.ok());
        if (p.ok())
            c.process = std::move(*p);
        return c;
    }

    std::unique_ptr<phone::PhoneLink> phone_;
    std::string container_;
};

TEST_F(TetherlinkDaemonContentProcessTest, ContextsAndFilesLandInTheAppsContainer) {
    ASSERT_TRUE(phone_->ackFor(sendContext("first"))) << log();
    const std::string pairing = pairingFolder();
    ASSERT_FALSE(pairing.empty()) << log();
    const std::string context = pairing + "/Inbox/ApplicationContext/ApplicationContext.data";
    EXPECT_TRUE(testsupport::waitUntil([&] { return fileText(context) == "first"; }, kPatience)) << log();
    ASSERT_TRUE(phone_->ackFor(sendContext("second"))) << log();
    EXPECT_TRUE(testsupport::waitUntil([&] { return fileText(context) == "second"; }, kPatience)) << log();

    ASSERT_TRUE(phone_->ackFor(sendFile("photo.jpg", "photo bytes"))) << log();
    // One folder per transfer, named by its identifier, holding the file as it was spooled.
    std::string folder, stored;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        std::error_code ec;
        for (auto& transfer : fs::directory_iterator(pairing + "/Inbox/Files", ec))
            for (auto& file : fs::directory_iterator(transfer.path(), ec)) {
                folder = transfer.path().filename().string();
                stored = file.path().string();
            }
        return fileText(stored) == "photo bytes";
    }, kPatience)) << log();
    EXPECT_TRUE(fs::exists(pairing + "/Inbox/FileDescriptions/" + folder + "/SessionFile.archive"));
    EXPECT_NE(fileText(pairing + "/Inbox/FileDescriptions/ContentIndex.plist").find(folder), std::string::npos);
    // Stored as the container's owner, so the app can remove what it has read.
    struct stat st{}, owner{};
    ASSERT_EQ(stat(stored.c_str(), &st), 0);
    ASSERT_EQ(stat(container_.c_str(), &owner), 0);
    EXPECT_EQ(st.st_uid, owner.st_uid);
}

// A connected app is told of each item stored for it.
TEST_F(TetherlinkDaemonContentProcessTest, AConnectedAppIsToldOfContextsAndFiles) {
    auto tool = start("tools/tetherapp/tetherprivate");
    ASSERT_TRUE(tool.says("connected"));
    auto app = start("tools/tetherapp/tetherapp", "serve");
    ASSERT_TRUE(app.says("state reachable=")) << app.text() << log();
    ASSERT_TRUE(phone_->ackFor(sendContext("hello"))) << log();
    EXPECT_TRUE(app.says(std::string("context pairing=") + kPhone)) << app.text() << log();
    ASSERT_TRUE(phone_->ackFor(sendFile("photo.jpg", "photo bytes"))) << log();
    EXPECT_TRUE(app.says(std::string("file pairing=") + kPhone)) << app.text() << log();
    app.process->stop(std::chrono::seconds(1));
    tool.process->stop(std::chrono::seconds(1));
}

// The app plants links where the daemon stores: nothing is written through them and the
// daemon goes on serving.
TEST_F(TetherlinkDaemonContentProcessTest, LinksPlantedInTheInboxAreNeverFollowed) {
    ASSERT_TRUE(phone_->ackFor(sendContext("first"))) << log();
    const std::string pairing = pairingFolder();
    ASSERT_FALSE(pairing.empty()) << log();
    const std::string outside = device.hostPath("/private/var/outside-of-the-app");
    fs::create_directories(outside);
    fs::remove_all(pairing + "/Inbox/ApplicationContext");
    fs::create_directories(pairing + "/Inbox");
    ASSERT_EQ(::symlink(outside.c_str(), (pairing + "/Inbox/ApplicationContext").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (pairing + "/Inbox/Files").c_str()), 0);

    sendContext("through the link");
    sendFile("photo.jpg", "through the link");
    EXPECT_TRUE(logSays("error creating application context folder")) << log();
    EXPECT_TRUE(logSays("error creating file folder")) << log();
    EXPECT_TRUE(fs::is_empty(outside));

    // The daemon still serves the next message.
    fs::remove(pairing + "/Inbox/ApplicationContext");
    ASSERT_TRUE(phone_->ackFor(sendContext("after"))) << log();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return fileText(pairing + "/Inbox/ApplicationContext/ApplicationContext.data") == "after"; },
        kPatience))
        << log();
}

} // namespace
