// grantd, started by svcmgr on its activated socket, against signed clients.
#include "consent/PRVLifecycle.h"
#include "consent/launch/PRVServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "platform/notify/Notify.h"
#include "platform/svcmgr/ControlClient.h"
#include "tests/consent/GrantdDevice.h"
#include "tests/consent/PRVDatabaseFile.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/TimeScale.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <span>

namespace {

using platform::Dictionary;

// Each test gets its own device, with grantd registered as a service and no request sent yet.
// Tests run small client programs through ask() and then check up to three things: the reply, the
// rows in the database file and the text of the service log. A reply alone can't show that a
// refused request stored nothing, so refusals are usually paired with a row count.
class GrantdProcessTest : public ::testing::Test {
protected:
    GrantdProcessTest() : device(testsupport::DeviceOptions{false, testsupport::kTestTimeScale}) {}

    // The clients send the same kinds of request and differ in what the daemon grants them. The
    // manager's management requests are carried out, while the other two get an empty reply for
    // them. Reading an override works for the plain client too.
    static constexpr const char* kManager = "grantd_client_manager";
    static constexpr const char* kString = "grantd_client_string";
    static constexpr const char* kPlain = "grantd_client_plain";

    void SetUp() override {
        // The ASSERTs inside addGrantd return only from that function, so this wrapper is what
        // stops SetUp when one fails. The service has to be added before the device starts.
        ASSERT_NO_FATAL_FAILURE(prvtest::addGrantd(device));
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    // Runs one client and parses its standard output as a property list. An empty dictionary is a
    // real answer, the one refused requests get. A non-zero exit, unreadable output or a reply
    // that isn't a dictionary becomes a "failed" entry holding the client's output, so it can't
    // pass for an empty reply and the text shows up in the failed comparison.
    Dictionary ask(const char* client, const std::vector<std::string>& args) {
        auto result = device.run(
            testsupport::builtProgram(std::string("tests/consent/clients/") + client), args);
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        if (result.exitCode != 0 || !reply || !reply->isDictionary())
            return {{"failed", result.out + result.err}};
        return reply->asDictionary();
    }

    std::string log() const { return device.serviceLog(grantd::kPRVServiceLabel); }

    std::string dbFile() const {
        return device.hostPath("/private/var/mobile/Library/PRV/PRV.db");
    }
    // The first column of the statement's first row, read beside the running daemon.
    int64_t count(const std::string& sql) const { return prvtest::countIn(dbFile(), sql); }
    int64_t overrides() const { return count("SELECT count(*) FROM access_overrides"); }
    // Writes past the daemon, so tests can plant rows without sending a request for them.
    void exec(const std::string& sql) const { prvtest::execIn(dbFile(), sql); }
    // Counts occurrences rather than lines: a text found twice on one line counts as two. The log
    // is copied once so that all positions refer to the same text. It covers the whole test, so
    // counts add up over daemon restarts and repeated events.
    int linesOf(const std::string& text) const {
        const std::string all = log();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    // Rows for a path that exists and one that is gone, an app that is not installed and a
    // policy client.
    void addClients() {
        // The third column is the client type: 1 for a path, 0 for an app, 2 for a policy client.
        // OR REPLACE lets a test call this again after a pruning: surviving rows are overwritten
        // and the pruned one comes back, giving four again.
        exec("INSERT OR REPLACE INTO access VALUES ('kPRVServiceCamera', '" + tool +
             "', 1, 1, 1, NULL, NULL), ('kPRVServiceCamera', '" + tool + ".gone', 1, 1, 1, NULL, "
             "NULL), ('kPRVServiceCamera', 'com.velbin.test.gone', 0, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', 'com.velbin.test.gone.ext:U', 2, 1, 1, NULL, NULL)");
    }
    // No registry runs here: the app's row stays, unknown is not uninstalled.
    bool pruned() const {
        // Of the four rows from addClients only the missing path may go, which leaves three. The
        // total alone would also fit if the app's row had been dropped and the missing path kept,
        // hence the second count.
        return count("SELECT count(*) FROM access") == 3 &&
               count("SELECT count(*) FROM access WHERE client = 'com.velbin.test.gone'") == 1;
    }
    // Shared check for events that make the daemon quit in an orderly way. It must return void
    // because it uses ASSERT, and a failed ASSERT leaves only this helper, not the calling test.
    void endsCleanlyOn(const std::function<void()>& cause, const char* handling) {
        // The daemon is started by demand on its socket, so a request has to come first for there
        // to be a process to end.
        ASSERT_EQ(ask(kPlain, {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
                  (Dictionary{{"result", true}}));
        const pid_t first = device.servicePid(grantd::kPRVServiceLabel);
        ASSERT_GT(first, 0);
        cause();
        // Any change of pid will do, whether the service is now down or already running again
        // under a new one.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return device.servicePid(grantd::kPRVServiceLabel) != first; }));
        EXPECT_EQ(linesOf(handling), 1) << log();
        EXPECT_EQ(linesOf("shutting down grantd..."), 1);
        EXPECT_EQ(linesOf("...exiting when clean."), 1);
        // The same request must work after the exit, which shows that svcmgr still starts the
        // service on demand.
        EXPECT_EQ(ask(kPlain, {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
                  (Dictionary{{"result", true}}));
    }
    std::string tool = device.scratch("tool");

    testsupport::Device device;
};

TEST_F(GrantdProcessTest, DispatchAndTheManagerGate) {
    const std::vector<std::string> get{"function=PRVAccessGetOverride", "service=kPRVServiceCamera"};
    const std::vector<std::string> set{"function=PRVAccessSetOverride", "service=kPRVServiceCamera",
                                       "override=true"};
    // A request without a function and one with an unknown function both get an empty reply; the
    // unknown one is also logged, as checked below.
    EXPECT_EQ(ask(kPlain, {"service=kPRVServiceCamera"}), Dictionary{});
    EXPECT_EQ(ask(kPlain, {"function=PRVAccessRequestX"}), Dictionary{});
    EXPECT_EQ(ask(kPlain, get), (Dictionary{{"result", true}}));
    for (const char* refused : {kPlain, kString}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(ask(refused, set), Dictionary{});
    }
    // Counted before the manager's request, which stores the one row expected afterwards.
    EXPECT_EQ(overrides(), 0);
    EXPECT_EQ(ask(kManager, set), (Dictionary{{"result", true}}));
    // The "override" key appears only once an override is stored; the same request returned just
    // "result" before.
    EXPECT_EQ(ask(kPlain, get), (Dictionary{{"override", true}, {"result", true}}));
    EXPECT_EQ(overrides(), 1);

    const std::string text = log();
    EXPECT_NE(text.find("Ignoring unknown request (PRVAccessRequestX)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Refusing PRVAccessSetOverride from unprivileged client (pid "),
              std::string::npos)
        << text;
}

TEST_F(GrantdProcessTest, AOneWayRequestLeavesTheDaemonServing) {
    EXPECT_EQ(ask(kManager, {"--oneway", "function=PRVAccessSetOverride",
                             "service=kPRVServiceCamera", "override=true"}),
              Dictionary{});
    // Had the one-way request been carried out, this reply would also hold "override". The row
    // count is read after this later request has been answered.
    EXPECT_EQ(ask(kPlain, {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
              (Dictionary{{"result", true}}));
    EXPECT_EQ(overrides(), 0);
}

TEST_F(GrantdProcessTest, ManagementOperationsAgainstStoredRows) {
    const std::string tool = device.scratch("tool");
    const std::string gone = device.scratch("gone");
    for (const auto& path : {tool, gone})
        std::ofstream(path) << "x";
    // No "granted" key is given, and the stored row checked below has allowed = 0. The request for
    // the other path passes granted=true.
    const std::vector<std::string> deny{"function=PRVAccessSetInternal",
                                        "service=kPRVServiceCamera", "client_type=path",
                                        "client=" + tool};
    EXPECT_EQ(ask(kPlain, deny), Dictionary{});
    EXPECT_EQ(ask(kManager, deny), (Dictionary{{"result", true}}));
    EXPECT_EQ(ask(kManager, {"function=PRVAccessSetInternal", "service=kPRVServiceCamera",
                             "client_type=path", "client=" + gone, "granted=true"}),
              (Dictionary{{"result", true}}));
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE client = '" + tool +
                    "' AND client_type = 1 AND allowed = 0 AND prompt_count = 1"),
              1);
    // The file goes but its row stays. The listing below names only the path that still exists,
    // while the later count of 2 shows that listing deleted nothing.
    std::filesystem::remove(gone);

    const std::vector<std::string> information{"function=PRVAccessCopyInformation",
                                               "service=kPRVServiceCamera"};
    EXPECT_EQ(ask(kPlain, information), Dictionary{});
    EXPECT_EQ(ask(kManager, information),
              (Dictionary{{"clients", platform::Array{platform::Value(Dictionary{
                                          {"path", tool},
                                          {"granted", false},
                                          {"last_used", int64_t(0)}})}}}));
    // A client without rows gets an empty "services" array, which differs from the empty
    // dictionary of a refusal.
    EXPECT_EQ(ask(kManager, {"function=PRVAccessCopyInformationForBundle", "client_type=path",
                             "client=/no/rows"}),
              (Dictionary{{"services", platform::Array{}}}));

    EXPECT_EQ(ask(kString, {"function=PRVAccessResetInternal", "service=kPRVServiceAll"}),
              Dictionary{});
    EXPECT_EQ(count("SELECT count(*) FROM access"), 2);
    EXPECT_EQ(ask(kManager, {"function=PRVAccessResetInternal", "service=kPRVServiceAll"}),
              (Dictionary{{"result", true}}));
    EXPECT_EQ(count("SELECT count(*) FROM access"), 0);
}

TEST_F(GrantdProcessTest, BadlyTypedRequestsChangeNothing) {
    ASSERT_EQ(ask(kPlain, {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
              (Dictionary{{"result", true}}));
    // Sent by the manager, so the requests aren't turned away for lack of privilege and it is
    // their values that get tested. Each entry needs at least two arguments, since the trace reads
    // request[1].
    const std::vector<std::vector<std::string>> junk = {
        {"function=PRVAccessSetInternal", "service=7", "client_type=path", "client=/x"},
        {"function=PRVAccessSetInternal", "service=kPRVServiceCamera", "target_token=data:31"},
        {"function=PRVAccessSetInternal", "service=kPRVServiceCamera", "target_token=data:32"},
        {"function=PRVAccessResetInternal", "service=[1,2]"},
        {"function=PRVAccessDeclarePolicy", "policy=not-a-uuid", "display=x"},
        {"function=PRVAccessResetPoliciesExcept", "exceptions=[junk,7]"},
        {"function=PRVTestInternal", "operation=[1]"},
    };
    for (const auto& request : junk) {
        SCOPED_TRACE(request.front() + " " + request[1]);
        auto reply = ask(kManager, request);
        EXPECT_EQ(reply.count("failed"), 0u);
        // Accepts an empty reply, a false result or a result of another type; only a boolean true
        // fails. isBool() is tested before asBool() so that the value is read only as the type it
        // has.
        EXPECT_EQ(reply.count("result") && reply.at("result").isBool() && reply.at("result").asBool(),
                  false);
    }
    EXPECT_EQ(count("SELECT count(*) FROM access"), 0);
    EXPECT_EQ(ask(kPlain, {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
              (Dictionary{{"result", true}}));
}

TEST_F(GrantdProcessTest, TheCleanUpActivityAndTheUninstallEventPruneGoneClients) {
    // The file must exist before pruning starts, or this path's row would go as well and pruned()
    // would never see three rows.
    std::ofstream(tool) << "x";
    ASSERT_EQ(ask(kPlain, {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
              (Dictionary{{"result", true}}));
    addClients();
    auto control = device.control();
    ASSERT_TRUE(control.ok());
    ASSERT_TRUE(control->fire(grantd::kPRVCleanupActivity, grantd::kPRVServiceLabel).ok());
    EXPECT_TRUE(testsupport::waitUntil([&] { return pruned(); }));
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE client_type = 2"), 1);

    // Brings back the pruned row, so the uninstall event has something to remove.
    addClients();
    ASSERT_EQ(::notify_post("com.velbin.mittlet.applications.updated"), 0u);
    // Waiting for the log line proves the event was handled before the rows are counted. All four
    // remain, so this event doesn't prune.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return linesOf("Notification event: Dialkit applications updated.") == 1; }));
    EXPECT_EQ(count("SELECT count(*) FROM access"), 4);
    ASSERT_EQ(::notify_post("Application Uninstalled"), 0u);
    EXPECT_TRUE(testsupport::waitUntil([&] { return pruned(); }));
    EXPECT_EQ(linesOf("Handling Application Uninstalled event; pruning database."), 1);
    // One line per pruning, for the missing path: the first from the clean-up activity, the second
    // from the uninstall event.
    EXPECT_EQ(linesOf("Pruning entry for"), 2);
    // Waits because the row of the missing path can be gone before the line about the app is
    // written. Two lines are expected, one per pruning.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return linesOf("Keeping entry for com.velbin.test.gone: the application registry could "
                       "not be asked") == 2;
    })) << log();
    // Nor does it list the decisions without the app.
    EXPECT_EQ(ask(kManager, {"function=PRVAccessCopyInformation", "service=kPRVServiceCamera"}),
              Dictionary{});
}

// The policy client is an app: its signed executable copied into a bundle of its own.
TEST_F(GrantdProcessTest, PolicyOperationsOfAnAppAgainstStoredRows) {
    namespace fs = std::filesystem;
    // The bundle identifier written to Info.plist is the one the stored policies are looked up by
    // further down.
    const std::string bundle = device.scratch("Policy.app");
    fs::create_directories(bundle);
    fs::copy_file(testsupport::builtProgram("tests/consent/clients/grantd_client_policy"),
                  bundle + "/Policy");
    auto info = platform::writeXmlPropertyList(platform::Value(Dictionary{
        {"BQBundleIdentifier", "com.velbin.test.policy"}, {"BQBundleExecutable", "Policy"}}));
    std::ofstream(bundle + "/Info.plist", std::ios::binary)
        .write(reinterpret_cast<const char*>(info->data()), std::streamsize(info->size()));
    const std::string app = bundle + "/Policy";
    // Like ask(), but for a program outside the built clients' directory. It doesn't look at the
    // exit code, only at whether the output is a dictionary.
    auto askApp = [&](const std::vector<std::string>& args) {
        auto result = device.run(app, args);
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        return reply && reply->isDictionary() ? reply->asDictionary()
                                              : Dictionary{{"failed", result.out + result.err}};
    };
    const std::string a = "uuid:9B2E6B9C-3C9B-4F55-8C36-1D2B7E0A4F11";
    const std::string b = "uuid:1C6F2A3E-5D7B-4E8A-9F10-2B3C4D5E6F70";
    const Dictionary yes{{"result", true}};

    // Even the manager is refused here; the same request from the app succeeds.
    EXPECT_EQ(ask(kManager, {"function=PRVAccessDeclarePolicy", "policy=" + a, "display=Work"}),
              Dictionary{});
    EXPECT_EQ(askApp({"function=PRVAccessDeclarePolicy", "policy=" + a, "display=Work"}), yes);
    EXPECT_EQ(askApp({"function=PRVAccessDeclarePolicy", "policy=" + b, "display=Home"}), yes);
    EXPECT_EQ(askApp({"function=PRVAccessSelectPolicyForExtensionWithIdentifier", "policy=" + a,
                      "bundle_id=com.velbin.test.policy.ext"}),
              yes);
    // A well-formed identifier that was never declared gives a false result, not the empty reply
    // of a refused request.
    EXPECT_EQ(askApp({"function=PRVAccessSelectPolicyForExtensionWithIdentifier",
                      "policy=uuid:00000000-0000-4000-8000-000000000000", "bundle_id=x"}),
              (Dictionary{{"result", false}}));
    // Plants a decision tied to the policy through its id in the last column. It finds the policy
    // by the text 'Work', so it must run before the text is changed to 'Office'.
    exec("INSERT INTO access SELECT 'kPRVServiceCamera', 'com.velbin.test.policy.ext:' || uuid, "
         "2, 1, 1, NULL, id FROM policies WHERE display = 'Work'");
    // Declared again with another text: the selection and the decision under it stay.
    EXPECT_EQ(askApp({"function=PRVAccessDeclarePolicy", "policy=" + a, "display=Office"}), yes);
    EXPECT_EQ(count("SELECT count(*) FROM policies WHERE bundle_id = 'com.velbin.test.policy'"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM active_policy"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE client_type = 2"), 1);

    // One entry of the wrong type rejects the whole list. Both policies are named in it, so the
    // count alone wouldn't tell a rejection from skipping the 7; the empty reply does.
    EXPECT_EQ(askApp({"function=PRVAccessResetPoliciesExcept", "exceptions=[" + a + ",7," + b + "]"}),
              Dictionary{});
    EXPECT_EQ(count("SELECT count(*) FROM policies"), 2);
    // Keeping only the second policy removes the first along with what hangs on it: policies go
    // from 2 to 1, the selection from 1 to 0 and the decision from 1 to 0.
    EXPECT_EQ(askApp({"function=PRVAccessResetPoliciesExcept", "exceptions=[" + b + "]"}), yes);
    EXPECT_EQ(count("SELECT count(*) FROM policies"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM active_policy"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM access"), 0);
}

TEST_F(GrantdProcessTest, SigtermEndsTheDaemonCleanly) {
    // The pid is read inside the lambda, after the helper's first request has started the daemon.
    // kill() with pid 0 would signal the test's own process group.
    endsCleanlyOn([&] { ::kill(device.servicePid(grantd::kPRVServiceLabel), SIGTERM); },
                  "Handling SIGTERM...");
    // The sync controller is told before the database closes.
    const std::string all = log();
    const size_t told = all.find("Begin willShutdown.");
    EXPECT_NE(told, std::string::npos) << all;
    // find() returns npos, the largest value, for a missing text, so this comparison relies on the
    // helper having already counted the closing line once.
    EXPECT_LT(told, all.find("...exiting when clean.")) << all;
}

TEST_F(GrantdProcessTest, ALanguageChangeEndsTheDaemonCleanly) {
    endsCleanlyOn([] { ASSERT_EQ(::notify_post("com.velbin.language.changed"), 0u); },
                  "Handling language change...");
}

TEST_F(GrantdProcessTest, TestDBAbortEndsTheDaemonAndTheNextRequestStartsItAgain) {
    // The refused request also starts the daemon, so its pid can be noted before the manager ends
    // it.
    EXPECT_EQ(ask(kPlain, {"function=PRVTestInternal", "operation=TestDBAbort"}), Dictionary{});
    const pid_t first = device.servicePid(grantd::kPRVServiceLabel);
    ASSERT_GT(first, 0);
    // The manager still receives its reply, although the daemon goes down because of this request.
    EXPECT_EQ(ask(kManager, {"function=PRVTestInternal", "operation=TestDBAbort"}),
              (Dictionary{{"result", true}}));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return device.servicePid(grantd::kPRVServiceLabel) != first; }));
    EXPECT_EQ(ask(kPlain, {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}),
              (Dictionary{{"result", true}}));
    EXPECT_GT(device.servicePid(grantd::kPRVServiceLabel), 0);
    EXPECT_NE(log().find("database error: column index out of range"), std::string::npos) << log();
    // The fatal error gave the sync controller its say before the abort.
    const std::string all = log();
    const size_t told = all.find("Begin willShutdown.");
    // Must be an ASSERT: with npos in `told`, the order check below would pass without the line
    // being there.
    ASSERT_NE(told, std::string::npos) << all;
    EXPECT_LT(all.find("database error: column index out of range"), told) << all;
}

} // namespace
