// A watch-app extension asking the running grantd for the camera: the phone app's usage text
// from the companion placeholder beside the containing app, or the phone asked over the
// daemon's message service and answering through the sync channel.
#include "consent/launch/PRVServiceDefinition.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "platform/usernotification/BQUserNotification.h"
#include "platform/usernotification/PromptRecord.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "workspace/launch/WSServiceDefinition.h"
#include "tests/consent/GrantdDevice.h"
#include "tests/consent/WorkspaceStoreFile.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <csignal>
#include <span>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

// The same identity is given at pairing and inserted into every later phone command, so the tool
// speaks as the phone the watch was paired with.
constexpr const char* kPhone = "6F1C2B9A-0D1E-4C55-9A37-3E2A8C7D4B10";
constexpr const char* kSyncService = "com.velbin.private.quorl.grantd.sync";
constexpr const char* kMessageService = "com.velbin.private.quorl.grantd.msg";
constexpr const char* kApp = "com.velbin.test.dial";
// This name is used three times and must agree: as the built program to copy, as the file inside
// the extension and as its BQBundleExecutable.
constexpr const char* kClient = "grantd_client_app";
// Slower than the other process tests, so that the phone tool answers well inside the
// request's 180 s wait (1.8 s here would be tight on a loaded machine).
constexpr double kScale = 0.05;

// Parses what a tool printed as a property list. Output that does not parse becomes a null Value,
// so callers check isDictionary() before they read from it.
Value plist(const std::string& out) {
    auto v = platform::readPropertyList(std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
    return v.ok() ? *v : Value();
}

// Runs one simulated device per test, with the hop, workspace and grantd services and a watch app
// whose extension is the asking client. A usual test calls startGrantd, starts a request with ask,
// plays the phone or the wearer, and only then collects the reply with replyOf.
class GrantdWatchAppProcessTest : public ::testing::Test {
protected:
    GrantdWatchAppProcessTest() : device(testsupport::DeviceOptions{false, kScale, true, true}) {}

    // Services and the app are put in place before the device starts. The helpers use ASSERT,
    // which returns only from the helper itself, so the addGrantd call is wrapped to stop SetUp as
    // well.
    void SetUp() override {
        ASSERT_TRUE(device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath(), {})).ok());
        ASSERT_TRUE(device.addService(workspaced::WSServiceDefinition(workspaced::WSBuiltProgramPath())).ok());
        ASSERT_NO_FATAL_FAILURE(prvtest::addGrantd(device));
        installDialApp();
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
        // A started device does not yet mean that the link socket accepts connections, so the
        // tests begin only once it is live or fail after 20 s.
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return platform::tube::UnixSocket::isLive(platform::DevicePath(platform::hop::kHOPLinkSocketPath)); },
            std::chrono::seconds(20)));
    }

    std::string appDir() const { return device.hostPath("/Applications/Dial.app"); }
    std::string extensionDir() const { return appDir() + "/PlugIns/ext.appex"; }
    std::string placeholderDir() const {
        return device.hostPath("/Applications/com.velbin.berthkit.companion_placeholder");
    }
    // Creating a directory that exists already is no error, so a second call simply replaces the
    // Info.plist. setExtensionPoint relies on this when a test changes the point later.
    void writeInfo(const std::string& dir, const Dictionary& info) {
        fs::create_directories(dir);
        ASSERT_TRUE(platform::writePropertyListFile(dir + "/Info.plist", Value(info),
                                                    platform::PropertyListFormat::Xml, 0644)
                        .ok());
    }
    // The whole Info.plist is written anew, so the identifier and executable have to be repeated
    // here along with the new point.
    void setExtensionPoint(const std::string& point) {
        writeInfo(extensionDir(), Dictionary{{"BQBundleIdentifier", std::string(kApp) + ".ext"},
                                             {"BQBundleExecutable", kClient},
                                             {"JXExtension", Dictionary{{"JXExtensionPointIdentifier", point}}}});
    }
    // The containing watch app with its one extension, whose executable is the test client.
    void installDialApp() {
        writeInfo(appDir(), Dictionary{{"BQBundleIdentifier", kApp}, {"BQBundleName", "Dial"}});
        setExtensionPoint("com.velbin.dialkit");
        // copy_file makes no directories, so this has to come after setExtensionPoint, which
        // creates the extension's folder.
        fs::copy_file(testsupport::builtProgram(std::string("tests/consent/clients/") + kClient),
                      extensionDir() + "/" + kClient, fs::copy_options::overwrite_existing);
        // This store record has its own copy of the point. setExtensionPoint touches only the
        // Info.plist, so after a later change the record still says com.velbin.dialkit.
        Dictionary extension{{"bundleIdentifier", std::string(kApp) + ".ext"},
                             {"bundleURL", extensionDir()},
                             {"protocol", "com.velbin.dialkit"}};
        Dictionary apps{{kApp, Dictionary{{"bundleIdentifier", kApp},
                                          {"bundleURL", appDir()},
                                          {"localizedName", "Dial"},
                                          {"isInstalled", true},
                                          {"addonkitPlugins", platform::Array{Value(extension)}}}}};
        prvtest::writeWorkspaceStore(device, apps);
    }
    // What the installer leaves beside the containing app.
    void writePlaceholder(const Dictionary& info) {
        writeInfo(placeholderDir(), info);
        ::chmod(placeholderDir().c_str(), 0755);
    }

    std::string log() const { return device.serviceLog(grantd::kPRVServiceLabel); }
    // Searches all the log text there is, so a match tells that a line was written at some time,
    // not when.
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    bool waitLogged(const std::string& text) const {
        return testsupport::waitUntil([&] { return logged(text); }, std::chrono::seconds(30));
    }
    testsupport::Device::RunResult phone(std::vector<std::string> args) {
        // The identity goes after the subcommand, so args must hold at least that one word. For
        // example, {"sync", "--service", s} becomes {"sync", "--id", kPhone, "--service", s}.
        args.insert(args.begin() + 1, {"--id", kPhone});
        return device.run(testsupport::builtProgram("tools/phone/phone"), args);
    }
    // Pairing comes first, so the daemon finds a phone when the plain client's query reaches it.
    // With paired false, both the pairing and the wait for a sync session are left out.
    void startGrantd(bool paired = true) {
        if (paired) {
            ASSERT_EQ(device.pairPhone({"--id", kPhone, "--name", "Phone"}).exitCode, 0);
        }
        auto r = device.run(testsupport::builtProgram("tests/consent/clients/grantd_client_plain"),
                            {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (paired) {
            // Lets the first, empty sync session finish, so that it cannot overlap with the
            // request or the answer a test sends next.
            ASSERT_TRUE(waitLogged("Send-Sync Session did finish: Nothing to sync, error: ")) << log();
        }
    }

    // The extension's camera request, left running; its reply is read at the end.
    struct Pending {
        // Stays null when the client could not be started, and replyOf dereferences it without a
        // check.
        std::unique_ptr<testsupport::Process> process;
        std::string out;
    };
    // Starts the request and returns without waiting, because the test still has to answer it as
    // the phone or the wearer. The counter gives each request its own output file, ext1.out,
    // ext2.out and so on, so a reply is never read from an earlier run.
    Pending ask(const std::string& service = "kPRVServiceCamera") {
        static int n = 0;
        Pending pending{nullptr, device.scratch("ext" + std::to_string(++n) + ".out")};
        // Launches the copy inside the .appex rather than the built program, so that the caller's
        // path lies within the extension's bundle.
        auto launch = device.launch({extensionDir() + "/" + kClient, "function=PRVAccessRequest",
                                     "service=" + service});
        launch.stdoutPath = pending.out;
        auto started = testsupport::Process::start(launch);
        // EXPECT is needed here, since gtest's ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(started.ok());
        if (started.ok())
            pending.process = std::move(*started);
        return pending;
    }
    // Reads the output only after the client has exited, when it is complete. The 60 s limit
    // leaves room for the request's full wait, which at kScale is 180 s x 0.05 = 9 s. Output that
    // is no dictionary comes back under "failed", so it can't pass for the empty reply that stands
    // for a denial.
    Dictionary replyOf(Pending& pending) {
        EXPECT_TRUE(pending.process->wait(std::chrono::seconds(60)).has_value());
        auto out = platform::readFile(pending.out);
        Value v = out ? plist(*out) : Value();
        if (v.isDictionary())
            return v.asDictionary();
        return Dictionary{{"failed", Value(out ? *out : std::string())}};
    }
    static size_t prompts() { return platform::usernotification::recordedPrompts().size(); }
    // Prompts are numbered from 1, as in answerPrompt. A number above the recorded count gives an
    // empty dictionary, so the lookup falls back to its default instead of reading past the end.
    static Dictionary prompt(size_t n) {
        auto all = platform::usernotification::recordedPrompts();
        return n <= all.size() ? all[n - 1].asDictionary().at("Dictionary").asDictionary() : Dictionary{};
    }
    int answerPrompt(size_t number, const char* response) {
        return device.run(testsupport::builtProgram("tools/watch/watch"),
                          {"prompt", device.root(), std::to_string(number), response})
            .exitCode;
    }
    // Returns 1 or 0 from the stored camera row, and -1 when there is no such row or the database
    // could not be read. Tests use -1 to show that a refusal was not stored.
    int64_t allowed() const {
        sqlite3* db = nullptr;
        int64_t value = -1;
        const std::string file = device.hostPath("/private/var/mobile/Library/PRV/PRV.db");
        // Read-only mode keeps this check from creating a database that the daemon has not made.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT allowed FROM access WHERE service = 'kPRVServiceCamera' AND "
                                   "client = 'com.velbin.test.dial'",
                                   -1, &s, nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW)
                value = sqlite3_column_int64(s, 0);
            sqlite3_finalize(s);
        }
        // SQLite wants the handle closed even when opening failed, so this stands outside the if.
        sqlite3_close(db);
        return value;
    }
    // The phone takes the watch's next send; its printed form.
    std::future<testsupport::Device::RunResult> phoneTakesTheRequest() {
        // The async policy starts the tool on its own thread at once. A deferred future would run
        // only at get(), and waitPhoneReady would then wait for a file nobody writes. The caller
        // must keep the future, since its destructor blocks until the tool ends.
        return std::async(std::launch::async, [this] { return phone({"expect", "--service", kMessageService, "--ready", device.scratch("ready")}); });
    }
    // Must come between phoneTakesTheRequest and ask, so that the phone is listening before the
    // watch sends. A ready file left from an earlier round would end this wait at once.
    void waitPhoneReady() {
        ASSERT_TRUE(testsupport::waitUntil([&] { return fs::exists(device.scratch("ready")); }));
    }
    // The phone's receiving session with one update of the camera (`--consent` line).
    void phoneAnswers(const std::string& line) {
        // The line has the form update,service,client,answer, for example
        // "update,kPRVServiceCamera,com.velbin.test.dial,allow".
        auto r = phone({"sync", "--service", kSyncService, "--consent", line});
        EXPECT_EQ(r.exitCode, 0) << r.err << log();
    }

    testsupport::Device device;
};

TEST_F(GrantdWatchAppProcessTest, ThePlaceholdersUsageTextIsShownOnTheWatch) {
    // Neither the app's nor the extension's Info.plist has a camera usage text, so the words in
    // the prompt can come only from this placeholder.
    writePlaceholder({{"BQBundleIdentifier", "com.velbin.test.dial.phone"},
                      {"JXCameraUsageDescription", "The phone app films your run."}});
    startGrantd();
    auto pending = ask();
    ASSERT_TRUE(testsupport::waitUntil([&] { return prompts() == 1; })) << log();
    EXPECT_EQ(platform::getOr<std::string>(prompt(1), kBQUserNotificationAlertMessageKey, {}),
              "The phone app films your run.")
        << Value(prompt(1)).description();
    // The log masks these values, so the expected text contains the literal word <private> rather
    // than the path, key or usage string.
    EXPECT_TRUE(logged("placeholder: (<private>) for key:<private>, usage string: '<private>'")) << log();
    ASSERT_EQ(answerPrompt(1, "allow"), 0);
    EXPECT_TRUE(replyOf(pending).count("result"));
}

// Without a placeholder the phone gets the request, and its answer, applied through a
// receiving session, ends the wait: the decision reads the stored row, with no prompt.
TEST_F(GrantdWatchAppProcessTest, WithoutPlaceholderThePhoneDecides) {
    // The "master_set_" answers are the phone's own setting: stored, then read back. For them a
    // placeholder is there, but without the camera's usage key.
    struct Case {
        const char* answer;
        bool granted;
    };
    // The order matters: the placeholder written for the first "master_set_" case stays on the
    // device, so the two cases that need none must run before it.
    const Case cases[] = {
        {"allow", true}, {"deny", false}, {"master_set_allow", true}, {"master_set_deny", false}};
    for (const auto& [answer, granted] : cases) {
        SCOPED_TRACE(answer);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        const bool master = std::string(answer).rfind("master_set_", 0) == 0;
        if (master)
            writePlaceholder({{"BQBundleIdentifier", "com.velbin.test.dial.phone"},
                              {"JXMotionUsageDescription", "Counts your steps."}});
        startGrantd();
        // Clears the mark of the round before, or waitPhoneReady would return before the new tool
        // is listening.
        fs::remove(device.scratch("ready"));
        auto taken = phoneTakesTheRequest();
        waitPhoneReady();
        auto pending = ask();
        auto r = taken.get();
        ASSERT_EQ(r.exitCode, 0) << r.err << log();
        Value printed = plist(r.out);
        ASSERT_TRUE(printed.isDictionary()) << r.out;
        const Dictionary& send = printed.asDictionary();
        EXPECT_EQ(platform::getOr<std::string>(send, "service", {}), kMessageService);
        EXPECT_EQ(platform::getOr<int64_t>(send, "priority", 0), 200);
        EXPECT_EQ(send.at("payload"),
                  Value(Dictionary{{"PRVDSyncAccessActionServiceIdentifierKey", "kPRVServiceCamera"},
                                   {"PRVDSyncAccessActionSlaveClientIdentifierKey", kApp},
                                   {"PRVDSyncAccessActionClientTypeKey", int64_t(0)},
                                   {"PRVDMessageTypeKey", "PRVDSyncMessageTypeSlaveAccessRequestForService"}}));
        // The answer goes out only after the phone has taken the request, so the client is already
        // waiting when the update is applied.
        phoneAnswers(std::string("update,kPRVServiceCamera,") + kApp + "," + answer);
        auto reply = replyOf(pending);
        // A missing "result" counts as false, so an empty reply and an explicit false both pass
        // for a denial.
        EXPECT_EQ(platform::getOr<bool>(reply, "result", false), granted)
            << Value(reply).description() << log();
        // A denial by the phone leaves a row with 0, unlike a timeout or a refused send, which
        // leave no row and give -1.
        EXPECT_EQ(allowed(), granted ? 1 : 0);
        EXPECT_EQ(prompts(), 0u);
        if (master) {
            EXPECT_TRUE(logged("has no usage key:<private>, client; prompt on companion.")) << log();
        }
        // A fresh database for the next answer.
        ASSERT_TRUE(testsupport::waitUntil([&] { return device.servicePid(grantd::kPRVServiceLabel) <= 0 ||
                                                         ::kill(device.servicePid(grantd::kPRVServiceLabel), SIGTERM) == 0; }));
        // A successful kill only means that the signal was sent. The files may be removed only
        // once the process is gone, as a running daemon would go on using the deleted database.
        ASSERT_TRUE(testsupport::waitUntil([&] { return device.servicePid(grantd::kPRVServiceLabel) <= 0; }));
        fs::remove(device.hostPath("/private/var/mobile/Library/PRV/PRV.db"));
        // The -wal and -shm files belong to the database just removed and must go with it, so that
        // the next round's new database does not meet an old log.
        fs::remove(device.hostPath("/private/var/mobile/Library/PRV/PRV.db-wal"));
        fs::remove(device.hostPath("/private/var/mobile/Library/PRV/PRV.db-shm"));
    }
}

// No answer: denied once the wait is over; an answer for another client does not end it.
TEST_F(GrantdWatchAppProcessTest, NoAnswerForThisClientIsADenialAfterTheWait) {
    startGrantd();
    auto taken = phoneTakesTheRequest();
    waitPhoneReady();
    auto pending = ask();
    ASSERT_EQ(taken.get().exitCode, 0) << log();
    // The service matches but the client does not, so the request has to run to the end of its
    // scaled wait of about 9 s.
    phoneAnswers("update,kPRVServiceCamera,com.velbin.test.other,allow");
    auto reply = replyOf(pending);
    EXPECT_EQ(reply, Dictionary{}) << log();
    EXPECT_EQ(prompts(), 0u);
    // A denial for lack of an answer is not stored, so it leaves nothing that would settle a later
    // request.
    EXPECT_EQ(allowed(), -1);
}

// The message service refuses the send at once: denied without waiting for an answer.
TEST_F(GrantdWatchAppProcessTest, ARefusedSendIsADenialAtOnce) {
    const std::string refused = device.hostPath(platform::hop::kHOPRefusedServicesPath);
    // The refusal list is written and closed before grantd starts, because the temporary stream
    // flushes at the end of its statement.
    fs::create_directories(fs::path(refused).parent_path());
    { std::ofstream(refused) << kMessageService << "\n"; }
    startGrantd();
    auto pending = ask();
    auto reply = replyOf(pending);
    EXPECT_EQ(reply, Dictionary{}) << log();
    EXPECT_EQ(prompts(), 0u);
    EXPECT_EQ(allowed(), -1);
}

// An extension of another point, or syncing off (no phone): the watch prompts by itself and
// nothing is sent.
TEST_F(GrantdWatchAppProcessTest, ForAnotherExtensionPointTheWatchPrompts) {
    startGrantd();
    // Changed while grantd is already running, so the prompt below also shows that the new point
    // is the one that counts for the request.
    setExtensionPoint("com.velbin.widgetkit");
    auto other = ask();
    ASSERT_TRUE(testsupport::waitUntil([&] { return prompts() == 1; })) << log();
    ASSERT_EQ(answerPrompt(1, "deny"), 0);
    replyOf(other);
    EXPECT_TRUE(logged("is not a Dialkit plugin; JXExtensionPointIdentifier is: ")) << log();
}

TEST_F(GrantdWatchAppProcessTest, WithoutSyncingTheWatchPrompts) {
    startGrantd(false);
    auto unpaired = ask();
    ASSERT_TRUE(testsupport::waitUntil([&] { return prompts() == 1; })) << log();
    ASSERT_EQ(answerPrompt(1, "deny"), 0);
    replyOf(unpaired);
    // Neither Dialkit line may appear: without a phone the request has to take the ordinary prompt
    // path from the start.
    EXPECT_FALSE(logged("Dialkit client(")) << log();
    EXPECT_FALSE(logged("Dialkit App[")) << log();
}

} // namespace
