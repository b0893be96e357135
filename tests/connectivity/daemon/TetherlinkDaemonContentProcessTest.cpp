// Content the phone sends to an app stored by tetherd in the app's data container, and links
// the app planted there never followed by the daemon, which runs as root.
#include "connectivity/launch/TQDServiceDefinition.h"
#include "connectivity/protobuf/TQDProtoApplicationContext.h"
#include "platform/activityscheduler/TASInstall.h"
#include "platform/activityscheduler/TASSubmissionLog.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/tetherlink/TQContainerFolders.h"
#include "platform/tetherlink/TQContentIndex.h"
#include "platform/tetherlink/TQDProtoUserInfoTransfer.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/tetherlink/TQSessionFile.h"
#include "platform/tetherlink/TQSessionUserInfoTransfer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "tests/connectivity/daemon/TetherdProcessFixture.h"
#include "tests/support/ClientProcess.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace tetherdtest;

using platform::Data;
using platform::Dictionary;
using platform::tetherlink::TQContentIndex;
using platform::tetherlink::TQSessionUserInfoTransfer;
using namespace platform::tetherlink;
namespace fs = std::filesystem;
using namespace std::chrono_literals;


// Identifiers the phone gives its sends and transfers.
constexpr const char* kFirst = "0A6B2F4C-1D3E-4F50-8A9B-0C1D2E3F4A5B";
constexpr const char* kSecond = "1B7C3A5D-2E4F-4061-9BAC-1D2E3F4A5B6C";
constexpr const char* kThird = "2C8D4B6E-3F50-4172-ACBD-2E3F4A5B6C7D";
constexpr const char* kFourth = "3D9E5C7F-4061-4283-BDCE-3F4A5B6C7D8E";
constexpr const char* kFifth = "4EAF6D80-5172-4394-8EDF-4A5B6C7D8E9F";
// The example app's own transfers.
constexpr const char* kAppFileTransfer = "3A2B1C0D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
constexpr const char* kAppUserInfoTransfer = "2F1B7C3A-5D6E-4F80-9A1B-2C3D4E5F6A7B";

int32_t protectionClassOf(const std::string& path) {
    char text[16] = {};
    ssize_t n = ::getxattr(path.c_str(), platform::fs::kProtectionClassAttribute, text, sizeof text - 1);
    return n > 0 ? std::atoi(text) : -1;
}

class TetherlinkDaemonContentProcessTest : public tetherdtest::TetherdProcessFixture {
protected:
    void SetUp() override {
        TetherdProcessFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        container_ = extensionContainer();
        ASSERT_FALSE(container_.empty());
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
    std::string sendFile(const std::string& name, const std::string& text, const std::string& identifier = {}) {
        const std::string path = device.scratch(name);
        std::ofstream(path) << text;
        auto so = toApp();
        so.identifier = identifier;
        auto id = phone_->sendResource(kService, path, Dictionary{{"t", int64_t(1)}}, so);
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : "";
    }
    // A user-info file as the phone sends it: the transfer's wire message.
    std::string sendUserInfo(const std::string& identifier, const Dictionary& userInfo) {
        auto transfer = TQSessionUserInfoTransfer::initWithTranferIdentifier(identifier, std::nullopt, false);
        EXPECT_TRUE(transfer->updateUserInfoData(*platform::tetherlink::TQDataFromUserInfo(userInfo), nullptr));
        const std::string path = device.scratch("userinfo-" + std::to_string(++clients_));
        const Data bytes = transfer->protobufData();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        auto so = toApp();
        so.identifier = identifier;
        auto id = phone_->sendResource(kService, path, Dictionary{{"t", int64_t(2)}}, so);
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : "";
    }
    // The current complication's user info (type 9) under a send identifier of its own.
    std::string sendComplication(const std::string& transferID, const std::string& sendID, const Dictionary& userInfo) {
        platform::tetherlink::TQDProtoUserInfoTransfer message;
        message.setVersion(1);
        message.setClientData(*platform::tetherlink::TQDataFromUserInfo(userInfo));
        message.setTransferIdentifier(transferID);
        auto so = toApp();
        so.protobufType = 9;
        so.identifier = sendID;
        auto id = phone_->sendProtobuf(kService, message.data(), so);
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : "";
    }
    using Folder = platform::fs::FileURL (*)(const platform::fs::FileURL&, const std::string&);
    // A folder of the phone's pairing identifier in the container, with a trailing "/".
    std::string folder(Folder function) const {
        return function(platform::fs::FileURL::fileURLWithPath(container_, true), kPhone).path() + "/";
    }
    std::vector<std::string> index(Folder function) const {
        std::string path = function(platform::fs::FileURL::fileURLWithPath("/", true), kPhone).path();
        return TQContentIndex(container_, path.substr(1)).contentIdentifiers();
    }
    static bool holds(const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    std::string listing() const {
        std::string out;
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(container_, ec))
            out += e.path().string() + "\n";
        return out;
    }
    bool appears(const std::string& path) const {
        return testsupport::waitUntil([&] { return fs::exists(path); }, kPatience);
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
    struct Client : testsupport::ClientProcess {
        using ClientProcess::ClientProcess;
        // How often the line was printed after the first `from` bytes.
        size_t count(const std::string& line, size_t from) const {
            const std::string t = text().substr(std::min(from, text().size()));
            size_t n = 0;
            for (size_t at = t.find(line); at != std::string::npos; at = t.find(line, at + 1))
                ++n;
            return n;
        }
        bool saysTimes(const std::string& line, size_t from, size_t times) const {
            return testsupport::waitUntil([&] { return count(line, from) == times; }, kPatience);
        }
    };
    Client start(const std::string& program, const std::vector<std::string>& arguments = {}) {
        Client c(device, program, arguments);
        EXPECT_TRUE(c.started()) << program;
        return c;
    }

    std::string container_;
    int clients_ = 0;
};

// The registry names no data container for the app's extension (its record as a store
// without one leaves it): contexts, files and user info are dropped with "missing info" and
// nothing is written to where the container was.
TEST_F(TetherlinkDaemonContentProcessTest, ContentForAnExtensionWithoutADataContainerIsDropped) {
    auto store = platform::readPropertyListFile(storePath());
    ASSERT_TRUE(store.ok() && store->isDictionary());
    Dictionary registry = store->asDictionary();
    ASSERT_TRUE(platform::get<Dictionary>(registry, "Applications"));
    Dictionary& apps = registry["Applications"].asDictionary();
    ASSERT_TRUE(platform::get<Dictionary>(apps, "com.example.watchapp"));
    Dictionary& app = apps["com.example.watchapp"].asDictionary();
    ASSERT_TRUE(platform::get<platform::Array>(app, "addonkitPlugins"));
    platform::Array& plugins = app["addonkitPlugins"].asArray();
    ASSERT_TRUE(!plugins.empty() && plugins[0].isDictionary());
    for (const char* key : {"dataContainerURL", "dataContainerUUID", "dataContainerClass"})
        plugins[0].asDictionary().erase(key);
    ASSERT_TRUE(platform::writePropertyListFile(storePath(), registry,
                                                platform::PropertyListFormat::Binary));
    const pid_t registryPid = device.servicePid(platform::workspace::kWorkspaceServiceLabel);
    ASSERT_GT(registryPid, 0);
    ASSERT_EQ(::kill(registryPid, SIGKILL), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return extensionContainer().empty(); }, kPatience))
        << "the restarted registry reads the store without the container";

    constexpr const char* kMissing = "missing info (data container: (null), pairingID: ";
    auto dropped = [&] {
        size_t n = 0;
        for (size_t at = log().find(kMissing); at != std::string::npos;
             at = log().find(kMissing, at + 1))
            ++n;
        return n;
    };
    const std::vector<std::function<std::string()>> sends = {
        [&] { return sendContext("context"); },
        [&] { return sendFile("photo.jpg", "photo bytes", kFirst); },
        [&] {
            return sendUserInfo(kSecond, Dictionary{{"k", "v"}});
        },
    };
    for (size_t i = 0; i < sends.size(); ++i) {
        SCOPED_TRACE(i);
        sends[i]();
        EXPECT_TRUE(testsupport::waitUntil([&] { return dropped() == i + 1; }, kPatience)) << log();
    }
    std::error_code ec;
    EXPECT_FALSE(fs::exists(container_ + "/Library/Tetherlink", ec)) << "nothing was stored";
}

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
    auto app = start("tools/tetherapp/tetherapp", {"serve"});
    ASSERT_TRUE(app.says("state reachable=")) << app.text() << log();
    ASSERT_TRUE(phone_->ackFor(sendContext("hello"))) << log();
    EXPECT_TRUE(app.says(std::string("context pairing=") + kPhone)) << app.text() << log();
    ASSERT_TRUE(phone_->ackFor(sendFile("photo.jpg", "photo bytes"))) << log();
    EXPECT_TRUE(app.says(std::string("file pairing=") + kPhone)) << app.text() << log();
    app.stop(std::chrono::seconds(1));
    tool.stop(std::chrono::seconds(1));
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

// A file with its user info: the description keeps the user info, both are class C, and the
// file index holds the transfer.
TEST_F(TetherlinkDaemonContentProcessTest, AFileWithUserInfoKeepsItInItsDescription) {
    const std::string path = device.scratch("with-user-info.txt");
    std::ofstream(path) << "photo bytes";
    auto so = toApp();
    so.identifier = kFirst;
    const Data userInfo = *TQDataFromUserInfo({{"caption", std::string("the lake")}});
    auto id = phone_->sendResource(kService, path, Dictionary{{"t", int64_t(1)}, {"u", userInfo}}, so);
    ASSERT_TRUE(id.ok());
    ASSERT_TRUE(phone_->ackFor(*id)) << log();
    const std::string description = folder(TQSessionFilesURLInContainer) + kFirst + "/" + TQSessionFilePersistentFileName;
    ASSERT_TRUE(appears(description)) << log();
    const std::string bytes = fileText(description);
    auto sessionFile = platform::archiver::JXKeyedUnarchiver::unarchivedObjectOfClass<platform::tetherlink::TQSessionFile>(
        Data(bytes.begin(), bytes.end()));
    ASSERT_TRUE(sessionFile.ok() && *sessionFile);
    ASSERT_TRUE((*sessionFile)->userInfoData);
    EXPECT_EQ(*(*sessionFile)->userInfoData, userInfo);
    EXPECT_EQ(protectionClassOf(description), platform::fs::kProtectionClassC);
    for (auto& file : fs::directory_iterator(folder(TQTransferredFilesURLInContainer) + kFirst))
        EXPECT_EQ(protectionClassOf(file.path()), platform::fs::kProtectionClassC);
    EXPECT_EQ(index(TQSessionFilesURLInContainer), std::vector<std::string>{kFirst});
    EXPECT_TRUE(logSays(std::string("bundleID: com.example.watchapp.extension, fileIdentifier: ") + kFirst +
                        ", hasUserInfoData: "))
        << log();
}

// User info, the complication's current user info and the ping that tells the complication.
TEST_F(TetherlinkDaemonContentProcessTest, UserInfoAndComplicationsLandInTheInboxAndTheLatestIsCurrent) {
    auto tool = start("tools/tetherapp/tetherprivate");
    ASSERT_TRUE(tool.says("connected"));
    auto app = start("tools/tetherapp/tetherapp", {"serve"});
    ASSERT_TRUE(app.says("file pairing=")) << app.text() << log(); // the offer on activation, last
    const size_t activated = app.text().size();
    const std::string inbox = folder(TQTransferredUserInfoInboxURLInContainer);
    ASSERT_TRUE(phone_->ackFor(sendUserInfo(kFirst, {{"steps", int64_t(42)}}))) << log();
    const std::string first = inbox + kFirst + "/" + TQUserInfoTransferObjectFileName;
    ASSERT_TRUE(appears(first)) << first << "\n" << listing();
    EXPECT_EQ(protectionClassOf(first), platform::fs::kProtectionClassC);
    EXPECT_TRUE(holds(index(TQTransferredUserInfoInboxURLInContainer), kFirst));

    ASSERT_TRUE(phone_->ackFor(sendComplication(kSecond, kThird, {{"ring", int64_t(1)}}))) << log();
    ASSERT_TRUE(phone_->ackFor(sendComplication(kFourth, kFifth, {{"ring", int64_t(2)}}))) << log();
    const std::string current = inbox + TQComplicationUserInfoIDFileName;
    EXPECT_TRUE(testsupport::waitUntil([&] { return fileText(current) == kFourth; }, kPatience)) << log();
    EXPECT_EQ(protectionClassOf(current), platform::fs::kProtectionClassC);
    const std::string archive = inbox + kFourth + "/" + TQUserInfoTransferObjectFileName;
    const std::string bytes = fileText(archive);
    auto latest = platform::archiver::JXKeyedUnarchiver::unarchivedObjectOfClass<TQSessionUserInfoTransfer>(
        Data(bytes.begin(), bytes.end()));
    ASSERT_TRUE(latest.ok() && *latest);
    EXPECT_TRUE((*latest)->currentComplication);
    EXPECT_EQ((*latest)->userInfo(), (Dictionary{{"ring", int64_t(2)}}));
    EXPECT_TRUE(fs::exists(inbox + kSecond + "/" + TQUserInfoTransferObjectFileName)) << "the previous one stays";
    auto ids = index(TQTransferredUserInfoInboxURLInContainer);
    EXPECT_TRUE(holds(ids, kSecond) && holds(ids, kFourth));
    EXPECT_TRUE(tool.says("ping com.example.watchapp.extension")) << tool.text() << log();
    EXPECT_TRUE(app.saysTimes("userinfo pairing=", activated, 3)) << app.text() << "the user info and both complications";
    EXPECT_TRUE(logSays(std::string("bundleID: com.example.watchapp.extension, pairingID: ") + kPhone +
                        ", userInfoIdentifier: " + kFirst))
        << log();
    EXPECT_TRUE(logSays(std::string("userInfoTransfer: ") + kFourth + ", bundleID: com.example.watchapp.extension"))
        << log();

    // The current complication's transfer arriving again as a user-info file is not stored twice.
    ASSERT_TRUE(phone_->ackFor(sendUserInfo(kFourth, {{"ring", int64_t(3)}}))) << log();
    EXPECT_TRUE(logSays("user info is duplicate of complication user info")) << log();
    EXPECT_EQ(fileText(archive), bytes);
    app.stop(1s);
    tool.stop(1s);
}

// Without a private client the ping waits, once per app, and goes when one connects.
TEST_F(TetherlinkDaemonContentProcessTest, ComplicationPingsWaitForThePrivateClient) {
    ASSERT_TRUE(phone_->ackFor(sendComplication(kFirst, kSecond, {{"ring", int64_t(1)}}))) << log();
    ASSERT_TRUE(phone_->ackFor(sendComplication(kThird, kFourth, {{"ring", int64_t(2)}}))) << log();
    EXPECT_TRUE(logSays("no private clients connected. Notifying anyone listening to reconnect")) << log();
    auto tool = start("tools/tetherapp/tetherprivate");
    ASSERT_TRUE(tool.says("ping com.example.watchapp.extension")) << tool.text() << log();
    ASSERT_TRUE(logSays("dequeuePendingComplicationPings"));
    // Another complication now pings at once; it is the second ping the tool prints.
    ASSERT_TRUE(phone_->ackFor(sendComplication(kFourth, kFirst, {{"ring", int64_t(3)}}))) << log();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const std::string t = tool.text();
        return t.find("ping ", t.find("ping ") + 1) != std::string::npos;
    }, kPatience)) << tool.text();
    const std::string t = tool.text();
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 3) << t; // connected and two pings
    tool.stop(1s);
    EXPECT_TRUE(logSays("<TQDPrivateClient: 0x")) << log();
    EXPECT_TRUE(logSays(", connection: TUBEConnection com.velbin.tetherd.private pid ")) << log();
}

// The same file twice is stored once and told once; the same user info twice is told again,
// with nothing written.
TEST_F(TetherlinkDaemonContentProcessTest, DuplicatesAreNotStoredAgainAndOnlyUserInfoIsToldAgain) {
    auto tool = start("tools/tetherapp/tetherprivate");
    ASSERT_TRUE(tool.says("connected"));
    auto app = start("tools/tetherapp/tetherapp", {"serve"});
    // On activation the app is offered whatever may wait, the file kind last.
    ASSERT_TRUE(app.says("file pairing=")) << app.text() << log();
    const size_t activated = app.text().size();

    ASSERT_TRUE(phone_->ackFor(sendFile("photo.jpg", "first", kFirst))) << log();
    ASSERT_TRUE(app.saysTimes("file pairing=", activated, 1))
        << app.text() << log();
    ASSERT_TRUE(phone_->ackFor(sendFile("photo.jpg", "second", kFirst))) << log();
    EXPECT_TRUE(logSays(std::string("file already exists, duplicate delivery? ") + kFirst)) << log();
    std::vector<std::string> stored;
    for (auto& file : fs::directory_iterator(folder(TQTransferredFilesURLInContainer) + kFirst))
        stored.push_back(fileText(file.path()));
    EXPECT_EQ(stored, std::vector<std::string>{"first"});

    ASSERT_TRUE(phone_->ackFor(sendUserInfo(kSecond, {{"a", int64_t(1)}}))) << log();
    ASSERT_TRUE(app.saysTimes("userinfo pairing=", activated, 1))
        << app.text() << log();
    const std::string archive = folder(TQTransferredUserInfoInboxURLInContainer) + kSecond + "/" +
                                TQUserInfoTransferObjectFileName;
    struct stat before{}, after{};
    ASSERT_EQ(::stat(archive.c_str(), &before), 0);
    ASSERT_TRUE(phone_->ackFor(sendUserInfo(kSecond, {{"a", int64_t(2)}}))) << log();
    EXPECT_TRUE(app.saysTimes("userinfo pairing=", activated, 2))
        << app.text();
    ASSERT_EQ(::stat(archive.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "not written again";

    // A context after them all is told after them all: by then a second file callback would be in.
    ASSERT_TRUE(phone_->ackFor(sendContext("last"))) << log();
    ASSERT_TRUE(app.saysTimes("context pairing=", activated, 1));
    EXPECT_EQ(app.count("file pairing=", activated), 1u) << app.text();
    app.stop(1s);
    tool.stop(1s);
}

// The results of the app's own file and user-info transfers are kept beside them, a failure
// with its error; a context's result is no transfer's.
TEST_F(TetherlinkDaemonContentProcessTest, ResultsOfTheAppsOwnTransfersAreRecordedBesideThem) {
    // What the framework in the app writes when it sends.
    const std::string sentFile = folder(TQFileTransfersURLInContainer) + kAppFileTransfer + "/";
    const std::string sentUserInfo = folder(TQUserInfoTransfersInContainer) + kAppUserInfoTransfer + "/";
    for (const auto& [dir, name] : {std::pair{sentFile, TQFileTransferDataFileName},
                                    std::pair{sentUserInfo, TQUserInfoTransferObjectFileName}}) {
        fs::create_directories(dir);
        std::ofstream(dir + name) << "sent by the app";
    }
    fs::create_directories(container_ + "/Documents");
    const std::string data = container_ + "/Documents/out.data";
    std::ofstream(data) << "from the watch";
    auto tool = start("tools/tetherapp/tetherprivate");
    ASSERT_TRUE(tool.says("connected"));

    struct Case {
        const char* mode;
        std::string argument;
        bool ok;
        std::string resultsFile; // empty: none is kept
        const char* errorKey;
        const char* told;
        Folder folder;
    };
    const Case cases[] = {
        {"file", data, true, sentFile + TQFileTransferResultsFileName, TQFileTransferResultErrorKey,
         "fileresult pairing=", TQFileTransfersURLInContainer},
        {"userinfo", data, false, sentUserInfo + TQUserInfoTransferResultsFileName, TQUserInfoTransferResultErrorKey,
         "userinforesult pairing=", TQUserInfoTransfersInContainer},
        {"context", "the app's context", true, "", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto real = start("tools/tetherapp/tetherapp", {c.mode, c.argument});
        ASSERT_TRUE(real.says(std::string(c.mode) + " error=none")) << real.text() << log();
        std::optional<phone::LinkSend> sent;
        while (auto s = phone_->nextSend()) {
            if (!s->path.empty() || s->protobufType == 3) {
                sent = s;
                phone_->ack(s->identifier, c.ok, c.ok ? 0 : 23);
                break;
            }
            phone_->ack(s->identifier, true);
        }
        ASSERT_TRUE(sent) << log();
        if (c.resultsFile.empty()) {
            EXPECT_TRUE(logSays(sent->identifier + ", communicationID: com.example.phone failed to find transfer")) << log();
            for (Folder sentFolder : {TQFileTransfersURLInContainer, TQUserInfoTransfersInContainer})
                EXPECT_FALSE(fs::exists(folder(sentFolder) + sent->identifier));
        } else {
            ASSERT_TRUE(appears(c.resultsFile)) << log();
            EXPECT_EQ(protectionClassOf(c.resultsFile), platform::fs::kProtectionClassC);
            EXPECT_EQ(fileText(c.resultsFile).find(c.errorKey) != std::string::npos, !c.ok);
            EXPECT_TRUE(holds(index(c.folder), sent->identifier)) << sent->identifier;
            EXPECT_TRUE(real.says(c.told)) << real.text();
        }
        real.stop(1s);
    }
    tool.stop(1s);
}

// An app that is not connected is woken by one launch activity when its extension may run in
// the background; one that may not is not woken.
TEST_F(TetherlinkDaemonContentProcessTest, AnAppThatIsNotConnectedIsWokenByALaunchActivity) {
    using platform::activityscheduler::TASSubmissionLog;
    ASSERT_TRUE(platform::activityscheduler::installActivityScheduler(device.root()));
    auto backgroundLaunch = [&](int64_t supported) {
        writePlist(device.hostPath("/private/var/stowd/Library/AppRegistry/HostingState.plist"),
                   {{"Capabilities", Dictionary{{"com.example.watchapp.extension",
                                                 Dictionary{{"MXExtensionBackgroundTaskSupport", supported}}}}}});
    };
    auto now = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    backgroundLaunch(1);
    const double before = now();
    ASSERT_TRUE(phone_->ackFor(sendFile("photo.jpg", "photo bytes"))) << log();
    std::vector<Dictionary> submitted;
    ASSERT_TRUE(testsupport::waitUntil([&] { return !(submitted = TASSubmissionLog::submissions()).empty(); },
                                       kPatience))
        << log();
    const double after = now();
    ASSERT_EQ(submitted.size(), 1u);
    const Dictionary& a = submitted[0];
    EXPECT_EQ(platform::getOr<std::string>(a, TASSubmissionLog::kName, ""), "com.velbin.tetherlink.com.example.watchapp");
    EXPECT_EQ(platform::getOr<std::string>(a, TASSubmissionLog::kApplication, ""), "com.example.watchapp");
    // The library's own utility priority, pending-data reason and short duration.
    EXPECT_EQ(platform::getOr<int64_t>(a, TASSubmissionLog::kPriority, 0), 20);
    EXPECT_EQ(platform::getOr<std::string>(a, TASSubmissionLog::kReason, ""), "com.velbin.tetherlink.pendingdata");
    EXPECT_EQ(platform::getOr<int64_t>(a, TASSubmissionLog::kDuration, 0), 1);
    const double start = platform::getOr<double>(a, TASSubmissionLog::kStartingAfter, 0);
    EXPECT_GE(start, before - 1);
    EXPECT_LE(start, after + 1);
    EXPECT_DOUBLE_EQ(platform::getOr<double>(a, TASSubmissionLog::kStartingBefore, 0) - start, 600);
    EXPECT_TRUE(platform::getOr<bool>(a, TASSubmissionLog::kRequiresDeviceInactivity, false));
    EXPECT_FALSE(platform::getOr<bool>(a, TASSubmissionLog::kShouldBeCanceledAfterDeadline, true));
    EXPECT_EQ(platform::Value(platform::getOr<platform::Array>(a, TASSubmissionLog::kRelatedApplications, {})),
              platform::Value(platform::Array{platform::Value("com.example.watchapp")}));
    EXPECT_EQ(platform::getOr<std::string>(a, TASSubmissionLog::kFileProtection, ""),
              "CompleteUntilFirstUserAuthentication");

    // Without background launch nothing more is submitted; the context after the user info is
    // stored once the user info's wake-up was decided.
    backgroundLaunch(0);
    ASSERT_TRUE(phone_->ackFor(sendUserInfo(kFirst, {{"a", int64_t(1)}}))) << log();
    ASSERT_TRUE(phone_->ackFor(sendContext("after"))) << log();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return fileText(folder(TQInboxAppContextFolderURLInContainer) + TQApplicationContextFileName) == "after";
    }, kPatience)) << log();
    EXPECT_EQ(TASSubmissionLog::submissions().size(), 1u);
}

// Identifiers from the phone name folders only when they are UUIDs, and the current
// complication's file names one only when it holds a UUID; what is refused is acknowledged.
TEST_F(TetherlinkDaemonContentProcessTest, IdentifiersThatAreNoUUIDsAreRefusedAndNothingIsWrittenForThem) {
    const std::string pairing = folder(TQTransferredFilesURLInContainer) + "../../";
    for (const std::string bad : {"../x", "a/b", "abc"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(phone_->ackFor(sendFile("photo.jpg", "bytes", bad))) << log();
        EXPECT_TRUE(logSays("refused file identifier " + bad)) << log();
        EXPECT_TRUE(phone_->ackFor(sendUserInfo(bad, {{"a", int64_t(1)}}))) << log();
        EXPECT_TRUE(logSays("refused user info identifier " + bad)) << log();
        EXPECT_TRUE(phone_->ackFor(sendComplication(bad, kFirst, {{"a", int64_t(1)}}))) << log();
        EXPECT_TRUE(logSays("refused complication user info identifier " + bad)) << log();
    }
    std::error_code ec;
    for (const char* escaped : {"x", "Inbox/x", "Inbox/a", "Inbox/Files/a", "Inbox/UserInfo/a", "Inbox/Files/abc",
                                "Inbox/UserInfo/abc"})
        EXPECT_FALSE(fs::exists(pairing + escaped, ec)) << escaped;

    // The app's own current-complication file cannot lead the daemon out of its folder.
    const std::string inbox = folder(TQTransferredUserInfoInboxURLInContainer);
    fs::create_directories(inbox);
    std::ofstream(inbox + TQComplicationUserInfoIDFileName) << "../../private/var";
    ASSERT_TRUE(phone_->ackFor(sendUserInfo(kFirst, {{"a", int64_t(1)}}))) << log();
    EXPECT_TRUE(logSays("current complication file does not name a transfer")) << log();
    EXPECT_TRUE(appears(inbox + kFirst + "/" + TQUserInfoTransferObjectFileName)) << log();
}

// Links the app planted in each inbox folder, and at its current-complication file, lead
// nowhere: nothing is written through them, nothing read, and the next message is served.
TEST_F(TetherlinkDaemonContentProcessTest, LinksInEachInboxFolderAreNeitherWrittenNorReadThrough) {
    const std::string outside = device.hostPath("/private/var/outside-of-the-app");
    fs::create_directories(outside);
    // Outside, a complication user info the link would make current.
    fs::create_directories(outside + "/" + kSecond);
    std::ofstream(outside + "/current") << kSecond;
    struct Case {
        Folder folder;
        std::function<std::string()> send;
        const char* logged;
    };
    const Case cases[] = {
        {TQSessionFilesURLInContainer, [&] { return sendFile("photo.jpg", "bytes", kFirst); },
         "error creating metadata folder"},
        {TQTransferredUserInfoInboxURLInContainer, [&] { return sendUserInfo(kFirst, {{"a", int64_t(1)}}); },
         "error creating user info folder in the inbox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        std::string place = folder(c.folder);
        place.pop_back();
        fs::create_directories(fs::path(place).parent_path());
        ASSERT_EQ(::symlink(outside.c_str(), place.c_str()), 0);
        c.send();
        EXPECT_TRUE(logSays(c.logged)) << log();
        fs::remove(place);
    }
    const std::string inbox = folder(TQTransferredUserInfoInboxURLInContainer);
    fs::create_directories(inbox);
    ASSERT_EQ(::symlink((outside + "/current").c_str(), (inbox + TQComplicationUserInfoIDFileName).c_str()), 0);
    ASSERT_TRUE(phone_->ackFor(sendUserInfo(kSecond, {{"a", int64_t(2)}}))) << log();
    EXPECT_TRUE(appears(inbox + kSecond + "/" + TQUserInfoTransferObjectFileName))
        << "not taken for the current complication's" << log();
    std::vector<std::string> left;
    for (auto& e : fs::recursive_directory_iterator(outside))
        left.push_back(e.path().string());
    EXPECT_EQ(left.size(), 2u) << "only what the test put there";
}

// What an app hands over is read from the file the daemon checked. A file is swapped right
// after its check (the registry held, so the send waits on it) for a link to a root-only file
// or a FIFO, or has its folder swapped; a user-info file is swapped before it is sent.
// Nothing from outside the container reaches the phone and the daemon goes on serving.
TEST_F(TetherlinkDaemonContentProcessTest, AFileSwappedAfterItsCheckNeverLeadsOutsideTheContainer) {
    const std::string outside = device.hostPath("/private/var/root-only");
    fs::create_directories(outside);
    std::ofstream(outside + "/out.data") << "root only";
    ::chmod((outside + "/out.data").c_str(), 0600);
    ::chmod(outside.c_str(), 0700);
    const std::string documents = container_ + "/Documents";
    const std::string data = documents + "/out.data";
    struct Swap {
        const char* name;
        std::function<void()> swap;
    };
    const Swap swaps[] = {
        {"a link to a root-only file", [&] { fs::remove(data); fs::create_symlink(outside + "/out.data", data); }},
        {"a FIFO", [&] { fs::remove(data); ASSERT_EQ(::mkfifo(data.c_str(), 0644), 0); }},
        {"its folder swapped",
         [&] { fs::rename(documents, documents + ".aside"); fs::create_directory_symlink(outside, documents); }},
    };
    for (const char* mode : {"file", "userinfo"}) {
        for (const auto& s : swaps) {
            SCOPED_TRACE(std::string(mode) + ": " + s.name);
            fs::remove_all(documents + ".aside");
            fs::remove_all(documents); // a link itself, not what it leads to
            fs::create_directories(documents);
            std::ofstream(data) << "from the watch";
            if (std::string(mode) == "userinfo") {
                s.swap();
                auto tool = start("tools/tetherapp/tetherprivate");
                ASSERT_TRUE(tool.says("connected"));
                auto app = start("tools/tetherapp/tetherapp", {mode, data});
                EXPECT_TRUE(app.says("userinfo error=7013")) << app.text() << log();
                ASSERT_TRUE(phone_->ackFor(sendContext(s.name))) << "still served" << log();
                app.stop(1s);
                tool.stop(1s);
                continue;
            }
            // A daemon of its own, whose new client waits for the private client's answer
            // before it is told it may send.
            const size_t before = log().size();
            const pid_t daemon = device.servicePid(tetherd::kTQDServiceLabel);
            ASSERT_EQ(::kill(daemon, SIGTERM), 0);
            ASSERT_TRUE(testsupport::waitUntil([&] {
                const pid_t now = device.servicePid(tetherd::kTQDServiceLabel);
                return now > 0 && now != daemon;
            }, kPatience));
            // Once its set-up is complete and the app activated, nothing needs the registry
            // until the send.
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return log().find("systemmonitor) <Default>: complete\n", before) != std::string::npos;
            }, kPatience)) << log();
            auto app = start("tools/tetherapp/tetherapp", {mode, data});
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return log().find("activating for currently active counterpart\n", before) != std::string::npos;
            }, kPatience)) << log();
            const pid_t registry = device.servicePid(platform::workspace::kWorkspaceServiceLabel);
            ASSERT_GT(registry, 0);
            ASSERT_EQ(::kill(registry, SIGSTOP), 0);
            auto tool = start("tools/tetherapp/tetherprivate");
            const bool checked = testsupport::waitUntil(
                [&] { return log().find("Client sending file " + data, before) != std::string::npos; }, kPatience);
            if (checked)
                s.swap();
            ::kill(registry, SIGCONT);
            ASSERT_TRUE(checked) << log();
            // The file checked is the one sent: the app's own bytes.
            ASSERT_TRUE(app.says("file error=none")) << app.text() << log();
            std::optional<phone::LinkSend> sent;
            while ((sent = phone_->nextSend()) && sent->path.empty())
                phone_->ack(sent->identifier, true);
            ASSERT_TRUE(sent) << log();
            EXPECT_EQ(fileText(sent->path), "from the watch");
            phone_->ack(sent->identifier, true);
            ASSERT_TRUE(phone_->ackFor(sendContext(s.name))) << "still served" << log();
            app.stop(1s);
            tool.stop(1s);
        }
    }
}

// What the app plants in its own container stalls nothing: a FIFO or a huge sparse file as the
// current-complication file is not read, and an index lock the daemon cannot win (a FIFO in its
// place, or held by the app) fails the store, which is left for another delivery.
TEST_F(TetherlinkDaemonContentProcessTest, WhatTheAppPlantsInItsInboxStallsNothing) {
    const std::string inbox = folder(TQTransferredUserInfoInboxURLInContainer);
    const std::string current = inbox + TQComplicationUserInfoIDFileName;
    const std::string lock = inbox + kTQContentIndexLockFileName;
    int held = -1;
    struct Case {
        const char* name;
        std::function<void()> plant;
        bool stored;
    };
    const Case cases[] = {
        {"a FIFO as the complication file", [&] { ASSERT_EQ(::mkfifo(current.c_str(), 0644), 0); }, true},
        {"a 10 GB sparse complication file",
         [&] {
             std::ofstream(current) << kFirst;
             fs::resize_file(current, uintmax_t(10) << 30);
         },
         true},
        {"a FIFO as the index lock", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }, false},
        {"the index lock held by the app",
         [&] {
             held = ::open(lock.c_str(), O_RDONLY | O_CREAT, 0644);
             ASSERT_EQ(::flock(held, LOCK_EX), 0);
         },
         false},
    };
    const char* identifiers[] = {kFirst, kSecond, kThird, kFourth};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        fs::create_directories(inbox);
        c.plant();
        const std::string id = sendUserInfo(identifiers[i], {{"a", int64_t(1)}});
        if (c.stored) {
            auto ack = phone_->ackFor(id);
            ASSERT_TRUE(ack && ack->ok) << log();
            EXPECT_TRUE(fs::exists(inbox + identifiers[i] + "/" + TQUserInfoTransferObjectFileName));
        } else {
            EXPECT_TRUE(logSays("store failed: " + id + " left unacknowledged")) << log();
            EXPECT_FALSE(holds(index(TQTransferredUserInfoInboxURLInContainer), identifiers[i]));
        }
        if (held >= 0)
            ::close(std::exchange(held, -1));
        fs::remove(current);
        fs::remove(lock);
        ASSERT_TRUE(phone_->ackFor(sendContext(c.name))) << "still served" << log();
    }
}

// A store cut by a crash as the transfer's folder appears is no duplicate: the phone delivers
// the file again to the restarted daemon, which stores it, and the app is offered it once.
TEST_F(TetherlinkDaemonContentProcessTest, AFileCutMidStoreIsStoredWhenItComesAgain) {
    const std::string descriptions = folder(TQSessionFilesURLInContainer);
    fs::create_directories(descriptions);
    // The index lock held keeps the store from its last step while the daemon is killed.
    int held = ::open((descriptions + kTQContentIndexLockFileName).c_str(), O_RDONLY | O_CREAT, 0644);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const pid_t pid = device.servicePid(tetherd::kTQDServiceLabel);
    ASSERT_GT(pid, 0);
    const std::string id = sendFile("photo.jpg", "photo bytes", kFirst);
    const bool appeared = appears(folder(TQTransferredFilesURLInContainer) + kFirst);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ::close(held);
    ASSERT_TRUE(appeared) << log();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const pid_t now = device.servicePid(tetherd::kTQDServiceLabel);
        return now > 0 && now != pid;
    }, kPatience)) << device.serviceManagerLog();
    auto ack = phone_->ackFor(id);
    ASSERT_TRUE(ack && ack->ok) << log();
    EXPECT_EQ(index(TQSessionFilesURLInContainer), std::vector<std::string>{kFirst});

    auto tool = start("tools/tetherapp/tetherprivate");
    ASSERT_TRUE(tool.says("connected"));
    auto app = start("tools/tetherapp/tetherapp", {"read", container_});
    ASSERT_TRUE(app.says(std::string("read file ") + kFirst)) << app.text() << log();
    EXPECT_NE(app.text().find(": photo bytes"), std::string::npos) << app.text();
    app.stop(1s);
    EXPECT_EQ(app.count("read file ", 0), 1u) << app.text();
    tool.stop(1s);
}

// A resource tetherd drops is acknowledged and leaves nothing in hopd's spool.
TEST_F(TetherlinkDaemonContentProcessTest, DroppedResourcesLeaveTheSpoolEmpty) {
    const Dictionary metadatas[] = {Dictionary{}, Dictionary{{"t", int64_t(5)}}};
    for (const auto& metadata : metadatas) {
        SCOPED_TRACE(platform::Value(metadata).description());
        const std::string path = device.scratch("dropped");
        std::ofstream(path) << "nobody's";
        auto id = phone_->sendResource(kService, path, metadata, toApp());
        ASSERT_TRUE(id.ok());
        auto ack = phone_->ackFor(*id);
        ASSERT_TRUE(ack && ack->ok) << log();
        EXPECT_TRUE(fs::is_empty(device.hostPath(platform::hop::kHOPSpoolDirectory))) << log();
    }
    EXPECT_TRUE(logSays("no metadata"));
    EXPECT_TRUE(logSays("incorrect type 5"));
}

// An acknowledgement under a pairing identifier the watch does not have makes no index for it;
// one under the app's own pairing does.
TEST_F(TetherlinkDaemonContentProcessTest, AnAcknowledgementForAPairingNobodyHasIsRefused) {
    constexpr const char* kNobody = "9C1D3E5F-7A9B-4C1D-8E2F-3A4B5C6D7E8F";
    auto tool = start("tools/tetherapp/tetherprivate");
    ASSERT_TRUE(tool.says("connected"));
    auto app = start("tests/connectivity/daemon/clients/tetherapp_acknowledger", {kFirst, kNobody, kPhone});
    ASSERT_TRUE(app.says("acknowledged")) << app.text() << log();
    ASSERT_TRUE(logSays(std::string("identifier: ") + kFirst + ", clientPairingID: " + kPhone)) << log();
    const size_t before = log().size();
    app.stop(1s);
    // What the daemon made for the app is listed as it is dropped at the disconnect.
    ASSERT_TRUE(testsupport::waitUntil([&] { return log().find("removing [", before) != std::string::npos; },
                                       kPatience))
        << log();
    const std::string text = log();
    const size_t at = text.find("removing [", before);
    const std::string removing = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(removing.find(std::string("-file-") + kPhone), std::string::npos) << removing;
    EXPECT_EQ(removing.find(kNobody), std::string::npos) << removing;
    tool.stop(1s);
}

// A store that failed for an I/O reason takes back what it made and leaves the message
// unacknowledged; after a restart the link delivers it again and it is stored once.
TEST_F(TetherlinkDaemonContentProcessTest, AFailedStoreIsUndoneAndTheMessageComesAgainAfterARestart) {
    // A folder where the description goes: its write fails.
    const std::string description = folder(TQSessionFilesURLInContainer) + kFirst + "/" + TQSessionFilePersistentFileName;
    fs::create_directories(description + "/in-the-way");
    const std::string id = sendFile("photo.jpg", "photo bytes", kFirst);
    ASSERT_TRUE(logSays("store failed: " + id + " left unacknowledged")) << log();
    EXPECT_FALSE(fs::exists(folder(TQTransferredFilesURLInContainer) + kFirst));
    EXPECT_FALSE(holds(index(TQSessionFilesURLInContainer), kFirst));

    const pid_t pid = device.servicePid(tetherd::kTQDServiceLabel);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const pid_t now = device.servicePid(tetherd::kTQDServiceLabel);
        return now > 0 && now != pid;
    }, kPatience)) << device.serviceManagerLog();
    auto ack = phone_->ackFor(id);
    ASSERT_TRUE(ack) << log();
    EXPECT_TRUE(ack->ok);
    std::vector<std::string> stored;
    for (auto& file : fs::directory_iterator(folder(TQTransferredFilesURLInContainer) + kFirst))
        stored.push_back(fileText(file.path()));
    EXPECT_EQ(stored, std::vector<std::string>{"photo bytes"});
    EXPECT_TRUE(fs::is_regular_file(description));
    EXPECT_EQ(index(TQSessionFilesURLInContainer), std::vector<std::string>{kFirst});
}

// Content is kept apart per pairing identifier: after a switch to another phone, what it sends
// goes beside what the first one sent, which stays as it was.
TEST_F(TetherlinkDaemonContentProcessTest, EachPhonesContentIsKeptApart) {
    constexpr const char* kOtherPhone = "0B7D4E2A-1C3F-4A6B-9E8D-5F2A7C1B3D90";
    ASSERT_TRUE(phone_->ackFor(sendContext("from the first phone"))) << log();
    const std::string first = folder(TQInboxAppContextFolderURLInContainer) + TQApplicationContextFileName;
    ASSERT_TRUE(testsupport::waitUntil([&] { return fileText(first) == "from the first phone"; }, kPatience)) << log();

    const std::string phoneTool = testsupport::builtProgram("tools/phone/phone");
    auto r = device.pairPhone({"--id", kOtherPhone, "--name", "Other", "--prop",
                                    "PQDevicePropertyProductType=Phone9,1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = device.run(phoneTool, {"switch", "--id", kOtherPhone});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(logSays(std::string("pairingID: ") + kOtherPhone)) << log();
    auto link = phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
    ASSERT_TRUE(link.ok());
    phone_ = std::move(*link);
    ASSERT_TRUE(phone_->hello(kOtherPhone, "Other").ok());

    const std::string second = container_ + "/Library/Tetherlink/" + kOtherPhone + "/Inbox/ApplicationContext/" +
                               TQApplicationContextFileName;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto ack = phone_->ackFor(sendContext("from the other phone"));
        return ack && ack->ok;
    }, kPatience)) << log();
    EXPECT_TRUE(testsupport::waitUntil([&] { return fileText(second) == "from the other phone"; }, kPatience)) << log();
    EXPECT_EQ(fileText(first), "from the first phone");
}

} // namespace
