// The access decision of the running grantd, asked by signed clients that run from app bundles
// on the device: entitlements, the platform-binary flag, overrides, parental restrictions,
// sandbox delegation and stored rows, each answering before any prompt.
#include "consent/launch/PRVServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/notify/Notify.h"
#include "platform/usernotification/BQUserNotification.h"
#include "platform/usernotification/PromptRecord.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "workspace/launch/WSServiceDefinition.h"
#include "tests/consent/GrantdDevice.h"
#include "tests/consent/PRVDatabaseFile.h"
#include "tests/consent/WorkspaceStoreFile.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"
#include "platform/sandbox/SandboxCheck.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <span>

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

class GrantdDecisionProcessTest : public ::testing::Test {
protected:
    GrantdDecisionProcessTest()
        : device(testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true}) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(prvtest::addGrantd(device));
        beforeStart();
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    virtual void beforeStart() {}

    // The built client, copied into an app bundle of its own: "com.velbin.test.<client>".
    std::string app(const std::string& client, const Dictionary& extraInfo = {}) {
        const std::string bundle = device.hostPath("/Applications/" + client + ".app");
        fs::create_directories(bundle);
        fs::copy_file(testsupport::builtProgram("tests/consent/clients/" + client),
                      bundle + "/" + client, fs::copy_options::overwrite_existing);
        Dictionary info{{"BQBundleIdentifier", "com.velbin.test." + client},
                        {"BQBundleExecutable", client}};
        for (const auto& [key, value] : extraInfo)
            info[key] = value;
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
    Dictionary request(const std::string& program, const std::string& service,
                       std::vector<std::string> more = {}) {
        more.insert(more.begin(), {"function=PRVAccessRequest", "service=" + service});
        return ask(program, more);
    }

    std::string log() const { return device.serviceLog(grantd::kPRVServiceLabel); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    size_t times(const std::string& text) const {
        const std::string all = log();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }

    std::string dbFile() const {
        return device.hostPath("/private/var/mobile/Library/PRV/PRV.db");
    }
    int64_t count(const std::string& sql) const { return prvtest::countIn(dbFile(), sql); }
    int64_t rows() const { return count("SELECT count(*) FROM access"); }
    void exec(const std::string& sql) const { prvtest::execIn(dbFile(), sql); }
    // The daemon's first answer makes the database.
    void ready() {
        ASSERT_EQ(ask(testsupport::builtProgram("tests/consent/clients/grantd_client_plain"),
                      {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
                  (Dictionary{{"result", true}}));
    }
    void writePlist(const std::string& devicePath, const Dictionary& contents) {
        const std::string path = device.hostPath(devicePath);
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(path, Value(contents),
                                                    platform::PropertyListFormat::Xml, 0644)
                        .ok());
    }

    testsupport::Device device;
};

bool isTrue(const Dictionary& reply, const char* key) {
    auto it = reply.find(key);
    return it != reply.end() && it->second.isBool() && it->second.asBool();
}

std::vector<std::string> keysOf(const Dictionary& reply) {
    std::vector<std::string> keys;
    for (const auto& entry : reply)
        keys.push_back(entry.first);
    return keys;
}

using Keys = std::vector<std::string>;

TEST_F(GrantdDecisionProcessTest, WhatAnswersBeforeTheStoredDecision) {
    ready();
    const std::string entitled = app("grantd_client_entitled");
    const std::string platformBinary = app("grantd_client_platform");
    const std::string plain = app("grantd_client_plain");
    writePlist(platform::sandbox::kSandboxTablePath,
               Dictionary{{"com.velbin.test.prventitled",
                           Dictionary{{"Sandboxed", true},
                                      {"Operations", Dictionary{{"device-microphone", int64_t(1)}}}}}});
    struct Case {
        const char* what;
        std::string program;
        std::string service;
        std::vector<std::string> more;
        Keys keys;
        bool result;
        int64_t rowsAfter;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no such service", plain, "kPRVServiceAll", {}, {}, false, 0,
         "Refusing PRVAccessRequest for invalid service: kPRVServiceAll"},
        {"short token from root", plain, "kPRVServiceCamera", {"target_token=data:31"}, {}, false,
         0, "Refusing PRVAccessRequest with oddly shaped audit token from PID["},
        {"allow entitlement", entitled, "kPRVServicePhotos", {}, {"extension", "result"}, true, 0,
         "via entitlement 'com.velbin.private.prv.allow'"},
        {"platform binary, allowed service", platformBinary, "kPRVServiceVisagekey", {},
         {"result"}, true, 0, "due to platform binary check"},
        {"overridable without override", entitled, "kPRVServiceCalendar", {}, {"result"}, true, 0,
         "via entitlement 'com.velbin.private.prv.allow.overridable'"},
        {"sandboxed delegate", entitled, "kPRVServiceMicrophone", {},
         {"do_not_cache", "result"}, false, 0,
         "Checking PID["},
        {"default-allow", plain, "kPRVServiceSeabright", {}, {"result"}, true, 1, ""},
        {"prompting not allowed", plain, "kPRVServiceTwitter", {}, {}, false, 1,
         "Service kPRVServiceTwitter does not allow prompting; returning denied."},
        {"preflight", plain, "kPRVServiceCamera", {"preflight=true"}, {"preflight_unknown"}, false,
         1, ""},
        {"system entitlement", entitled, "kPRVServiceReminders", {}, {"result"}, true, 2,
         "via entitlement 'com.velbin.private.prv.system'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = request(c.program, c.service, c.more);
        EXPECT_EQ(keysOf(reply), c.keys) << Value(reply).description();
        EXPECT_EQ(isTrue(reply, "result"), c.result);
        EXPECT_EQ(rows(), c.rowsAfter);
        if (!c.line.empty()) {
            EXPECT_TRUE(logged(c.line)) << log();
        }
    }
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE service = 'kPRVServiceReminders' AND "
                    "client = 'com.velbin.test.grantd_client_entitled' AND allowed = 1 AND "
                    "prompt_count = 1"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE service = 'kPRVServiceSeabright' AND "
                    "allowed = 1 AND prompt_count = 1"),
              1);
}

TEST_F(GrantdDecisionProcessTest, OverridesRestrictionsAndStoredRows) {
    ready();
    const std::string entitled = app("grantd_client_entitled");
    const std::string plain = app("grantd_client_plain");
    const std::string platformBinary = app("grantd_client_platform");
    exec("INSERT INTO access VALUES ('kPRVServiceCamera', 'com.velbin.test.grantd_client_plain', "
         "0, 1, 1, NULL, NULL), ('kPRVServiceCamera', 'com.velbin.test.grantd_client_platform', "
         "0, 1, 1, NULL, NULL), ('kPRVServiceAddressBook', 'com.velbin.test.grantd_client_plain', "
         "0, 1, 1, NULL, NULL)");
    // A stored grant answers with the service's extension; a stored denial as asked before.
    auto granted = request(plain, "kPRVServiceAddressBook");
    EXPECT_EQ(keysOf(granted), (Keys{"extension", "result"}));
    EXPECT_EQ(request(platformBinary, "kPRVServiceCamera"), (Dictionary{{"result", true}}));
    EXPECT_EQ(request(plain, "kPRVServiceCamera"), (Dictionary{{"result", true}}));

    exec("INSERT INTO access_overrides VALUES ('kPRVServiceCamera'), ('kPRVServiceCalendar')");
    EXPECT_EQ(request(plain, "kPRVServiceCamera"), (Dictionary{{"restricted", true}}));
    EXPECT_EQ(request(entitled, "kPRVServiceCalendar"), (Dictionary{{"restricted", true}}));
    EXPECT_TRUE(logged("Restricted PID[")) << log();

    exec("UPDATE access SET allowed = 0 WHERE service = 'kPRVServiceAddressBook'");
    EXPECT_EQ(request(plain, "kPRVServiceAddressBook"), Dictionary{});
    EXPECT_TRUE(logged("kPRVServiceAddressBook is denied.")) << log();

    // The home screen's restrictions are read at each request.
    writePlist("/private/var/mobile/Library/Preferences/com.velbin.launchyard.plist",
               Dictionary{{"LYParentalControlsCapabilities",
                           platform::Array{Value("kPRVServicePhotos")}}});
    EXPECT_EQ(request(plain, "kPRVServicePhotos"), (Dictionary{{"restricted", true}}));
    EXPECT_TRUE(logged("kPRVServicePhotos is restricted by Parental Controls.")) << log();
    writePlist("/private/var/mobile/Library/Preferences/com.velbin.launchyard.plist",
               Dictionary{{"LYParentalControlsCapabilities", Value("kPRVServicePhotos")}});
    EXPECT_EQ(request(plain, "kPRVServicePhotos", {"preflight=true"}),
              (Dictionary{{"preflight_unknown", true}}));
}

TEST_F(GrantdDecisionProcessTest, ClientsThatCannotBeAskedAreRefused) {
    ready();
    // Not in a bundle: no client string.
    const std::string loose = testsupport::builtProgram("tests/consent/clients/grantd_client_plain");
    EXPECT_EQ(request(loose, "kPRVServiceCamera"), Dictionary{});
    EXPECT_TRUE(logged("Refusing client without bundle identifier")) << log();
    EXPECT_TRUE(logged("Refusing PRVAccessRequest for service kPRVServiceCamera from invalid "
                       "client with pid "))
        << log();
    // No app in the registry: no name to prompt with.
    EXPECT_EQ(request(app("grantd_client_plain"), "kPRVServiceCamera"), Dictionary{});
    EXPECT_TRUE(logged("Unable to prompt for client without display name (")) << log();
    EXPECT_EQ(rows(), 0);
    // An unsandboxed delegate goes on as if it held nothing: to the prompt.
    EXPECT_EQ(request(app("grantd_client_entitled"), "kPRVServiceMicrophone"), Dictionary{});
    EXPECT_TRUE(logged("is not sandboxed... ignoring com.velbin.prv.delegated-services")) << log();
}

TEST_F(GrantdDecisionProcessTest, AnotherProcessesTokenNeedsTheManagerEntitlementFirst) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the caller runs as another user";
    ready();
    testsupport::letOthersThrough(device.root());
    const std::string out = device.scratch("unprivileged.out");
    // A copy beside the root: the build tree may lie in a folder that user cannot enter.
    const std::string client = device.reachableCopy(app("grantd_client_plain"));
    ASSERT_FALSE(client.empty());
    auto launch = device.launch({client, "function=PRVAccessRequest",
                                 "service=kPRVServiceCamera", "target_token=data:31"});
    launch.stdoutPath = out;
    launch.uid = 501;
    auto started = testsupport::Process::start(launch);
    ASSERT_TRUE(started.ok());
    ASSERT_TRUE((*started)->wait(std::chrono::seconds(20)).has_value());
    EXPECT_TRUE(logged("Refusing PRVAccessRequest from unprivileged client (pid ")) << log();
    EXPECT_FALSE(logged("oddly shaped audit token")) << log();
}

// The same daemon with the apps in the registry, so the wearer can be asked.
class GrantdPromptProcessTest : public GrantdDecisionProcessTest {
protected:
    void beforeStart() override {
        ASSERT_TRUE(device.addService(workspaced::WSServiceDefinition(workspaced::WSBuiltProgramPath())).ok());
        platform::Dictionary apps;
        for (const auto& [client, name] : std::vector<std::pair<std::string, std::string>>{
                 {"grantd_client_app", "Plain"}, {"grantd_client_app2", "Second"},
                 {"grantd_client_sdk11", "Newer"}}) {
            const std::string id = "com.velbin.test." + client;
            apps[id] = Dictionary{{"bundleIdentifier", id},
                                  {"bundleURL", device.hostPath("/Applications/" + client + ".app")},
                                  {"localizedName", name},
                                  {"isInstalled", true}};
        }
        prvtest::writeWorkspaceStore(device, apps);
    }

    // A request left running while the wearer is asked; its reply goes to a scratch file.
    struct Pending {
        std::unique_ptr<testsupport::Process> process;
        std::string out;
    };
    Pending start(const std::string& program, const std::string& service) {
        static int n = 0;
        Pending pending{nullptr, device.scratch("pending" + std::to_string(++n) + ".out")};
        auto launch = device.launch({program, "function=PRVAccessRequest", "service=" + service});
        launch.stdoutPath = pending.out;
        auto started = testsupport::Process::start(launch);
        EXPECT_TRUE(started.ok());
        if (started.ok())
            pending.process = std::move(*started);
        return pending;
    }
    Dictionary replyOf(Pending& pending) {
        EXPECT_TRUE(pending.process->wait(std::chrono::seconds(20)).has_value());
        std::ifstream in(pending.out);
        std::stringstream text;
        text << in.rdbuf();
        const std::string out = text.str();
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
        if (!reply || !reply->isDictionary())
            return {{"failed", out}};
        return reply->asDictionary();
    }

    static size_t prompts() { return platform::usernotification::recordedPrompts().size(); }
    static Dictionary prompt(size_t n) {
        auto all = platform::usernotification::recordedPrompts();
        return n <= all.size() ? all[n - 1].asDictionary().at("Dictionary").asDictionary() : Dictionary{};
    }
    bool waitForPrompts(size_t n) {
        return testsupport::waitUntil([&] { return prompts() == n; });
    }
    int answer(size_t number, const char* response) {
        return device.run(testsupport::builtProgram("tools/watch/watch"),
                          {"prompt", device.root(), std::to_string(number), response})
            .exitCode;
    }
    int64_t row(const std::string& service, const std::string& client, const char* column) {
        return count(std::string("SELECT ") + column + " FROM access WHERE service = '" + service +
                     "' AND client = 'com.velbin.test." + client + "'");
    }
};

TEST_F(GrantdPromptProcessTest, TheWearerAllowsDeniesOrCancels) {
    ready();
    const std::string plain = app("grantd_client_app");
    int token = 0;
    ASSERT_EQ(::notify_register_check("com.velbin.prv.access.changed", &token), 0u);
    int changed = 0;
    ::notify_check(token, &changed);

    auto denied = start(plain, "kPRVServiceCamera");
    ASSERT_TRUE(waitForPrompts(1));
    EXPECT_EQ(prompt(1), (Dictionary{
                             {kBQUserNotificationAlertHeaderKey, "\u201cPlain\u201d Would Like to Access the Camera"},
                             {kBQUserNotificationDefaultButtonTitleKey, "OK"},
                             {kBQUserNotificationAlternateButtonTitleKey, "Don\u2019t Allow"},
                             {kBQUserNotificationLocalizationURLKey,
                              "file:///System/Library/PrivateFrameworks/PRV.framework/"}}));
    EXPECT_EQ(platform::usernotification::recordedPrompts()[0].asDictionary().at("Flags").asUInt(), 0x20u);
    // Asking the wearer holds up no one who needs no answer from them.
    EXPECT_EQ(request(plain, "kPRVServiceSeabright"), (Dictionary{{"result", true}}));
    ASSERT_EQ(answer(1, "deny"), 0);
    EXPECT_EQ(replyOf(denied), Dictionary{});
    EXPECT_EQ(row("kPRVServiceCamera", "grantd_client_app", "allowed"), 0);
    EXPECT_EQ(row("kPRVServiceCamera", "grantd_client_app", "prompt_count"), 1);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        ::notify_check(token, &changed);
        return changed != 0;
    }));
    // Asked once: the denial stands.
    EXPECT_EQ(request(plain, "kPRVServiceCamera"), Dictionary{});
    EXPECT_EQ(prompts(), 1u);

    auto cancelled = start(plain, "kPRVServicePhotos");
    ASSERT_TRUE(waitForPrompts(2));
    ASSERT_EQ(answer(2, "cancel"), 0);
    EXPECT_EQ(replyOf(cancelled), Dictionary{});
    EXPECT_EQ(row("kPRVServicePhotos", "grantd_client_app", "count(*)"), 0);
    // Nothing stored: asked again, and a grant carries the service's extension.
    auto allowed = start(plain, "kPRVServicePhotos");
    ASSERT_TRUE(waitForPrompts(3));
    ASSERT_EQ(answer(3, "allow"), 0);
    auto reply = replyOf(allowed);
    EXPECT_EQ(keysOf(reply), (Keys{"extension", "result"}));
    EXPECT_EQ(row("kPRVServicePhotos", "grantd_client_app", "allowed"), 1);
    EXPECT_EQ(row("kPRVServicePhotos", "grantd_client_app", "prompt_count"), 1);
    // A stored row that was never asked about asks again.
    exec("INSERT INTO access VALUES ('kPRVServiceCalendar', 'com.velbin.test.grantd_client_app', 0, 0, 0, NULL, NULL)");
    auto again = start(plain, "kPRVServiceCalendar");
    ASSERT_TRUE(waitForPrompts(4));
    ASSERT_EQ(answer(4, "allow"), 0);
    EXPECT_EQ(replyOf(again), (Dictionary{{"result", true}}));
}

// A shutdown while the wearer is asked lets the request finish: the wearer's answer is stored
// and reaches the client, and only then does the daemon exit. The same for SIGTERM and for a
// language change.
TEST_F(GrantdPromptProcessTest, AShutdownWaitsForTheRequestBeingAnswered) {
    struct Case {
        const char* what;
        const char* service;
        std::function<void(pid_t)> shutDown;
    };
    const Case cases[] = {
        {"SIGTERM", "kPRVServiceCamera", [](pid_t pid) { ::kill(pid, SIGTERM); }},
        {"language change", "kPRVServicePhotos",
         [](pid_t) { ASSERT_EQ(::notify_post("com.velbin.language.changed"), 0u); }},
    };
    const std::string plain = app("grantd_client_app");
    size_t asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ready();
        const pid_t pid = device.servicePid(grantd::kPRVServiceLabel);
        const size_t shutdowns = times("...exiting when clean.");
        auto pending = start(plain, c.service);
        ASSERT_TRUE(waitForPrompts(++asked));
        c.shutDown(pid);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return times("...exiting when clean.") > shutdowns; }))
            << log();
        EXPECT_EQ(device.servicePid(grantd::kPRVServiceLabel), pid);
        ASSERT_EQ(answer(asked, "allow"), 0);
        auto reply = replyOf(pending);
        EXPECT_EQ(platform::getOr<bool>(reply, "result", false), true)
            << Value(reply).description() << log();
        EXPECT_EQ(row(c.service, "grantd_client_app", "allowed"), 1);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return device.servicePid(grantd::kPRVServiceLabel) != pid; }))
            << log();
    }
}

// With the registry running, pruning tells an installed app from one that is gone: the
// installed app keeps its rows and is listed; the other loses them.
TEST_F(GrantdPromptProcessTest, PruningKeepsInstalledAppsAndRemovesGoneOnes) {
    ready();
    exec("INSERT INTO access VALUES ('kPRVServiceCamera', 'com.velbin.test.grantd_client_app', 0, "
         "1, 1, NULL, NULL), ('kPRVServiceCamera', 'com.velbin.test.gone', 0, 1, 1, NULL, NULL)");
    ASSERT_EQ(::notify_post("Application Uninstalled"), 0u);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return count("SELECT count(*) FROM access WHERE client = 'com.velbin.test.gone'") == 0;
    })) << log();
    EXPECT_EQ(row("kPRVServiceCamera", "grantd_client_app", "allowed"), 1);
    EXPECT_FALSE(logged("Keeping entry for")) << log();
    auto info = ask(testsupport::builtProgram("tests/consent/clients/grantd_client_manager"),
                    {"function=PRVAccessCopyInformation", "service=kPRVServiceCamera"});
    ASSERT_TRUE(info.count("clients")) << Value(info).description();
    ASSERT_EQ(info.at("clients").asArray().size(), 1u) << Value(info).description();
    EXPECT_EQ(info.at("clients").asArray()[0].asDictionary().at("granted"), Value(true));
}

TEST_F(GrantdPromptProcessTest, OnePromptAtATime) {
    ready();
    const std::string plain = app("grantd_client_app");
    const std::string second = app("grantd_client_app2");
    auto first = start(plain, "kPRVServiceCamera");
    ASSERT_TRUE(waitForPrompts(1));
    auto waiting = start(second, "kPRVServiceCamera");
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logged("Delaying prompt for pid " + std::to_string(waiting.process->pid())); }))
        << log();
    EXPECT_EQ(prompts(), 1u);
    ASSERT_EQ(answer(1, "allow"), 0);
    EXPECT_EQ(replyOf(first), (Dictionary{{"result", true}}));
    ASSERT_TRUE(waitForPrompts(2));
    EXPECT_EQ(prompt(2).at(kBQUserNotificationAlertHeaderKey).asString(),
              "\u201cSecond\u201d Would Like to Access the Camera");
    ASSERT_EQ(answer(2, "deny"), 0);
    EXPECT_EQ(replyOf(waiting), Dictionary{});

    // The same app twice at once is asked once; the waiting request finds the stored answer.
    auto once = start(plain, "kPRVServiceAddressBook");
    ASSERT_TRUE(waitForPrompts(3));
    auto twice = start(plain, "kPRVServiceAddressBook");
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logged("Delaying prompt for pid " + std::to_string(twice.process->pid())); }));
    ASSERT_EQ(answer(3, "allow"), 0);
    EXPECT_EQ(keysOf(replyOf(once)), (Keys{"extension", "result"}));
    EXPECT_EQ(keysOf(replyOf(twice)), (Keys{"extension", "result"}));
    EXPECT_EQ(prompts(), 3u);

    // A client that goes away while asked leaves the gate to the next one.
    auto gone = start(plain, "kPRVServiceReminders");
    ASSERT_TRUE(waitForPrompts(4));
    auto next = start(second, "kPRVServiceBluetoothPeripheral");
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logged("Delaying prompt for pid " + std::to_string(next.process->pid())); }));
    gone.process->kill(SIGKILL);
    ASSERT_EQ(answer(4, "deny"), 0);
    ASSERT_TRUE(waitForPrompts(5));
    ASSERT_EQ(answer(5, "allow"), 0);
    EXPECT_EQ(replyOf(next), (Dictionary{{"result", true}}));
}

TEST_F(GrantdPromptProcessTest, UsageDescriptionsInThePrompt) {
    ready();
    // A newer app without the camera's purpose key ends without a prompt.
    const std::string newer = app("grantd_client_sdk11");
    EXPECT_EQ(request(newer, "kPRVServiceCamera"),
              (Dictionary{{"abort", "This app has crashed because it attempted to access privacy-sensitive "
                                    "data without a usage description.  The app's Info.plist must contain "
                                    "an JXCameraUsageDescription key with a string value explaining to the "
                                    "user how the app uses this data."},
                          {"problem_key", "JXCameraUsageDescription"}}));
    EXPECT_TRUE(logged("without JXCameraUsageDescription key")) << log();
    EXPECT_EQ(prompts(), 0u);

    // The information paragraph, then the app's own words.
    const std::string plain =
        app("grantd_client_app", Dictionary{{"JXSpeechRecognitionUsageDescription", "To take notes."}});
    auto withUsage = start(plain, "kPRVServiceSpeechRecognition");
    ASSERT_TRUE(waitForPrompts(1));
    const std::string paragraph =
        "Speech data from this app will be sent to be recognised; \u201cPlain\u201d receives the text.";
    EXPECT_EQ(prompt(1).at(kBQUserNotificationAlertMessageKey).asString(), paragraph + "\n\nTo take notes.");
    ASSERT_EQ(answer(1, "cancel"), 0);
    replyOf(withUsage);
    app("grantd_client_app");
    auto without = start(plain, "kPRVServiceSpeechRecognition");
    ASSERT_TRUE(waitForPrompts(2));
    EXPECT_EQ(prompt(2).at(kBQUserNotificationAlertMessageKey).asString(), paragraph);
    ASSERT_EQ(answer(2, "cancel"), 0);
    replyOf(without);
}

TEST_F(GrantdPromptProcessTest, AFloodOfPromptRequestsStallsNoOne) {
    ready();
    const std::string plain = app("grantd_client_app");
    auto first = start(plain, "kPRVServiceCamera");
    ASSERT_TRUE(waitForPrompts(1));
    std::vector<Pending> flood;
    for (int i = 0; i < 40; ++i)
        flood.push_back(start(plain, "kPRVServiceCamera"));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logged("Too many requests waiting to prompt; refusing pid "); }))
        << log();
    // Whoever needs no prompt is answered while the flood waits.
    EXPECT_EQ(request(plain, "kPRVServiceSeabright"), (Dictionary{{"result", true}}));
    EXPECT_EQ(ask(testsupport::builtProgram("tests/consent/clients/grantd_client_plain"),
                  {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
              (Dictionary{{"result", true}}));
    ASSERT_EQ(answer(1, "allow"), 0);
    EXPECT_EQ(replyOf(first), (Dictionary{{"result", true}}));
    size_t granted = 0;
    size_t busy = 0;
    for (auto& pending : flood) {
        auto reply = replyOf(pending);
        EXPECT_EQ(reply.count("failed"), 0u);
        granted += isTrue(reply, "result") ? 1 : 0;
        // A refusal for a full queue says so, unlike a denial, and is not to be cached.
        if (reply.count("busy")) {
            EXPECT_EQ(reply, (Dictionary{{"busy", true}, {"do_not_cache", true}}));
            ++busy;
        }
    }
    // The waiters found the stored answer; the refused ended without one.
    EXPECT_GT(granted, 0u);
    EXPECT_GT(busy, 0u);
    EXPECT_EQ(granted + busy, flood.size());
    EXPECT_EQ(prompts(), 1u);
}

} // namespace
