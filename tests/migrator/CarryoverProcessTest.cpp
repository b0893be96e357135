// carryover as svcmgr starts it on a restored device: its requests, answered to a client
// signed with the service's entitlement (this test) and to tubectl, its migrations of the
// fixture plug-ins, and its exit once the requests are over.
#include "migrator/KQMigrationState.h"
#include "migrator/KQMigratorProxy.h"
#include "migrator/launch/CarryoverServiceDefinition.h"
#include "platform/cpumon/CpuMonitor.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/migration/KQEnvironment.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/Preferences.h"
#include "platform/progresswindow/ZUIProgressWindow.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/tube/Connection.h"
#include "platform/usernotification/PromptRecord.h"
#include "tests/platform/migration/fixtures/MigrationFixtures.h"
#include "tests/support/AttackerSet.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace protocol = platform::svcmgr::protocol;
using carryover::kCarryoverServiceLabel;
using carryover::kKQMigratorServiceName;
using platform::Dictionary;
using platform::Value;

// Table identifiers the fixture bundles take (both user-specific, neither has a time-out).
constexpr const char* kFirstPlugin = "com.velbin.migration.usercontainers";
constexpr const char* kSecondPlugin = "com.velbin.migration.accounts";

// The replies of one request, as they come.
class Inbox {
public:
    void take(const platform::tube::Event& event) {
        std::lock_guard lock(mutex_);
        if (event.isMessage()) {
            replies_.push_back(event.message().body());
            ended_ = event.message().isFinalReply();
        } else {
            ended_ = true;
            failed_ = true;
        }
    }
    bool waitForEnd() {
        return testsupport::waitUntil([&] { return ended(); }, std::chrono::seconds(60));
    }
    bool ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    bool failed() const {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    std::vector<Dictionary> replies() const {
        std::lock_guard lock(mutex_);
        return replies_;
    }
    std::vector<int64_t> results() const {
        std::vector<int64_t> codes;
        for (const auto& reply : replies())
            codes.push_back(platform::getOr<int64_t>(reply, "migrationResult", -1));
        return codes;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Dictionary> replies_;
    bool ended_ = false;
    bool failed_ = false;
};

// One connection of this (entitled) process to the service.
class Client {
public:
    Client() : connection_(platform::tube::Connection::create(kKQMigratorServiceName)) {
        connection_->setEventHandler([interruptions = interruptions_](const platform::tube::Event& e) {
            if (e.isConnectionInterrupted())
                ++*interruptions;
        });
        connection_->resume();
    }
    // How often the service went away under this connection, as its handler heard.
    int interruptions() const { return *interruptions_; }
    ~Client() { connection_->cancel(); }

    std::shared_ptr<Inbox> send(Dictionary body) {
        auto inbox = std::make_shared<Inbox>();
        connection_->sendWithReplies(std::move(body), queue_,
                                     [inbox](const platform::tube::Event& e) { inbox->take(e); });
        return inbox;
    }
    // The one reply of a request that gets one.
    Dictionary ask(Dictionary body) {
        auto inbox = send(std::move(body));
        EXPECT_TRUE(inbox->waitForEnd());
        auto replies = inbox->replies();
        return replies.empty() ? Dictionary{} : replies.back();
    }

private:
    std::shared_ptr<std::atomic<int>> interruptions_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<platform::tube::Connection> connection_;
    std::shared_ptr<platform::dispatch::Queue> queue_ =
        platform::dispatch::Queue::serial("carryover-test-replies");
};

Dictionary request(int64_t msgID, Dictionary keys = {}) {
    keys["msgID"] = msgID;
    return keys;
}

class CarryoverProcessTest : public ::testing::Test {
protected:
    static testsupport::DeviceOptions options() {
        // The daemon's debug lines (the protocol's own) reach its log.
        ::setenv("VELBIN_LOG_LEVEL", "debug", 1);
        ::setenv("VELBIN_LOG_PRIVATE", "1", 1);
        testsupport::DeviceOptions o;
        o.withKernel = true;
        o.restored = true;
        o.timeScale = testsupport::kTestTimeScale;
        return o;
    }

    void SetUp() override {
        platform::setDeviceRoot(device_.root());
        ASSERT_TRUE(device_.start().ok());
    }

    std::string log() const { return device_.serviceLog(kCarryoverServiceLabel); }
    size_t logCount(const std::string& text) const {
        std::string all = log();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    bool logSays(const std::string& text) const {
        return testsupport::waitUntil([&] { return logCount(text) > 0; }, std::chrono::seconds(30));
    }
    // Waits until the daemon has run `starts` times and is not running now; its last exit.
    int64_t exitAfterStarts(int64_t starts) const {
        Dictionary entry;
        bool ended = testsupport::waitUntil(
            [&] {
                entry = device_.service(kCarryoverServiceLabel);
                return platform::getOr<int64_t>(entry, protocol::kListStartCountKey, 0) >= starts &&
                       platform::getOr<int64_t>(entry, protocol::kListPidKey, 0) == 0 &&
                       entry.count(protocol::kListLastExitCodeKey);
            },
            std::chrono::seconds(30));
        return ended ? platform::getOr<int64_t>(entry, protocol::kListLastExitCodeKey, -1) : -1;
    }
    // The migration context the next run hands its plug-ins.
    void writeContext(const Dictionary& context) const {
        fs::create_directories(
            fs::path(device_.hostPath(platform::migration::kKQMigrationContextPath)).parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(
                        device_.hostPath(platform::migration::kKQMigrationContextPath), context,
                        platform::PropertyListFormat::Xml)
                        .ok());
    }
    void twoPlugins() const {
        testsupport::makePluginBundle("first.migrator", kFirstPlugin);
        testsupport::makePluginBundle("second.migrator", kSecondPlugin);
    }
    std::string gate() const { return device_.scratch("gate"); }
    void openGate() const { std::ofstream(gate()) << "open"; }
    // Its --timeout in real time: the device's clock scale would leave a slow start (a loaded
    // machine, the sanitizer) a fraction of a second.
    testsupport::Device::RunResult tubectl(const std::vector<std::string>& args) {
        return device_.run(testsupport::builtProgram("tools/tubectl/tubectl"), args,
                           {"VELBIN_TIME_SCALE=1"});
    }

    testsupport::Device device_{options()};
};

TEST_F(CarryoverProcessTest, OutOfRangeIdsAreLoggedAndNeverAnswered) {
    for (int64_t id : {int64_t(10), int64_t(-1)}) {
        SCOPED_TRACE(id);
        Client client;
        auto inbox = client.send(request(id));
        EXPECT_TRUE(
            logSays("KQMigratorProxy received invalid message ID (" + std::to_string(id) + ")"));
        // A later request on the same connection is answered: nothing came for the first.
        EXPECT_FALSE(client.ask(request(9)).count("migrationResult"));
        EXPECT_TRUE(inbox->replies().empty());
    }
}

TEST_F(CarryoverProcessTest, AnsweredRequestLetsTheProcessExitClean) {
    {
        Client client;
        Dictionary answer = client.ask(request(5));
        ASSERT_TRUE(platform::get<bool>(answer, "isMigrationNeeded"));
        // A fresh device never migrated: its build counts as changed.
        EXPECT_TRUE(*platform::get<bool>(answer, "isMigrationNeeded"));
    }
    EXPECT_EQ(exitAfterStarts(1), 0);
    EXPECT_EQ(logCount("did end transaction for event"), 1u);
    EXPECT_EQ(logCount("CarryOver connections count went to zero."), 1u);
}

TEST_F(CarryoverProcessTest, KeysWithoutValueAreLeftOut) {
    Client client;
    // No run has been made: no previous build, no phase.
    EXPECT_TRUE(client.ask(request(7)).empty());
    EXPECT_TRUE(client.ask(request(9)).empty());
}

TEST_F(CarryoverProcessTest, UnentitledClientIsRefusedWhatChangesAnything) {
    struct Case {
        int64_t msgID;
        bool answered;
    };
    for (Case c : {Case{0, false}, Case{4, false}, Case{8, false}, Case{5, true}, Case{6, true}}) {
        SCOPED_TRACE(c.msgID);
        auto run = tubectl({"send", kKQMigratorServiceName, "--set",
                            "msgID=" + std::to_string(c.msgID), "--timeout", "20"});
        EXPECT_EQ(run.exitCode == 0, c.answered) << run.out << run.err;
        // The answer to 5 ends the daemon once its transaction closes; a request it accepts
        // while it exits is cut off, so the next case waits for it to have gone.
        if (c.msgID == 5) {
            EXPECT_TRUE(testsupport::waitUntil(
                [&] { return device_.servicePid(kCarryoverServiceLabel) <= 0; }));
        }
    }
    EXPECT_EQ(logCount("KQMigratorProxy refused msgID"), 3u);
    // Nothing ran and nothing was forced.
    EXPECT_EQ(logCount("Starting data migration..."), 0u);
    EXPECT_EQ(logCount("Forcing migration on next reboot..."), 0u);
}

TEST_F(CarryoverProcessTest, EntitledTubectlMigrates) {
    auto run = tubectl({"--key", CARRYOVER_TEST_PLATFORM_KEY, "--identifier",
                        "com.velbin.test.carryover-tubectl", "--entitlement",
                        std::string(carryover::kKQMigratorAllowedEntitlement) + "=true", "send",
                        kKQMigratorServiceName, "--set", "msgID=0", "--timeout", "60"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("migrationResult"), std::string::npos) << run.out;
}

// An empty plug-in directory: no window, code 1; then, the build now recorded, a
// necessity-checking request on the same connection is answered 2 at once (a second request
// on one connection).
TEST_F(CarryoverProcessTest, EmptyDirectoryThenUnchangedBuild) {
    int finished = 0;
    ASSERT_EQ(notify_register_check(carryover::kKQMigrationDidFinishNotification, &finished),
              NOTIFY_STATUS_OK);
    Client client;
    // Outside a run the visibility request changes nothing.
    EXPECT_EQ(client.ask(request(3, {{"visible", true}})), (Dictionary{{"success", true}}));
    auto first = client.send(request(0, {{"checkNecessity", true}}));
    ASSERT_TRUE(first->waitForEnd());
    EXPECT_EQ(first->results(), std::vector<int64_t>{1});
    EXPECT_TRUE(logSays("No plugins. Not showing the migration progress window."));
    EXPECT_TRUE(platform::progresswindow::recordedProgressWindowChanges().empty());
    // Posted after the clients were answered, before the pause.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        int posted = 0;
        return notify_check(finished, &posted) == NOTIFY_STATUS_OK && posted;
    }));
    // The request ends after the pause.
    auto requestEnd = [&] {
        const std::string all = log();
        for (size_t at = all.find("did complete for event"); at != std::string::npos;
             at = all.find("did complete for event", at + 1))
            if (all.compare(all.find(" msgID ", at), 9, " msgID 0 ") == 0)
                return at;
        return std::string::npos;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return requestEnd() != std::string::npos; }));
    EXPECT_LT(log().find("Data migration complete; waiting 3 seconds."), requestEnd());
    // The request's end lets the daemon exit clean, and a request it accepts while it exits is
    // cut off: the next one goes to the daemon started after it.
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return device_.servicePid(kCarryoverServiceLabel) <= 0; }));
    // Sent before the connection has heard the daemon go, a request would go to the socket of
    // the one that went, and be cut off with it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return client.interruptions() > 0; }));

    auto second = client.send(request(0, {{"checkNecessity", true}}));
    ASSERT_TRUE(second->waitForEnd());
    EXPECT_EQ(second->results(), std::vector<int64_t>{2});
    EXPECT_EQ(client.ask(request(9)),
              (Dictionary{{"description", "kKQMigrationPhaseDescriptionDidFinishWithSuccess"}}));
    EXPECT_EQ(client.ask(request(5)), (Dictionary{{"isMigrationNeeded", false}}));
}

// Two plug-ins, the second answering NO: both run, code 0; a client naming the first gets 3
// as it finishes, and nothing more; a second connection joins the run and gets its own
// answer; the phase and the window follow the run.
TEST_F(CarryoverProcessTest, RunOfTwoPluginsSharedByTwoConnections) {
    twoPlugins();
    writeContext({{"FixtureBehaviourByBundle",
                   Dictionary{{"first.migrator", "gated"}, {"second.migrator", "no"}}},
                  {"FixtureGatePath", gate()},
                  {"FixtureStartedPath", device_.scratch("started")}});
    Client starter;
    Client joiner;
    auto early = starter.send(request(0, {{"lastRelevantPlugin", kFirstPlugin}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return fs::exists(device_.scratch("started")); }));
    auto joined = joiner.send(request(0));
    EXPECT_TRUE(logSays("Migrator already running. Client will be called when done."));

    Client other;
    Dictionary phase = other.ask(request(9));
    EXPECT_EQ(platform::getOr<std::string>(phase, "description", "").rfind("Running plugin ", 0),
              0u);
    EXPECT_EQ(other.ask(request(3, {{"visible", false}})), (Dictionary{{"success", true}}));
    EXPECT_EQ(other.ask(request(3, {{"visible", true}})), (Dictionary{{"success", true}}));

    openGate();
    ASSERT_TRUE(early->waitForEnd());
    ASSERT_TRUE(joined->waitForEnd());
    EXPECT_EQ(early->results(), std::vector<int64_t>{3});
    EXPECT_EQ(joined->results(), std::vector<int64_t>{0});
    EXPECT_EQ(logCount("Starting data migration..."), 1u);
    EXPECT_EQ(logCount("Beginning migration for "), 2u);

    std::vector<std::string> changes;
    for (const auto& change : platform::progresswindow::recordedProgressWindowChanges())
        changes.push_back(change.change);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front().rfind("created options=5", 0), 0u);
    auto at = [&](const std::string& wanted) {
        return std::find(changes.begin(), changes.end(), wanted) - changes.begin();
    };
    EXPECT_LT(at("progress 0"), at("visible 0"));
    EXPECT_LT(at("visible 0"), at("progress 1"));
    EXPECT_NE(at("progress 1"), ptrdiff_t(changes.size()));
}

// Requests while the second plug-in holds the run: one naming the finished first plug-in is
// answered 3 at once; a failure report waits for the run's clients, then its alert's answer
// opens the pre-filled report.
TEST_F(CarryoverProcessTest, StateWhileARunGoes) {
    twoPlugins();
    writeContext({{"FixtureBehaviourByBundle", Dictionary{{"second.migrator", "gated"}}},
                  {"FixtureBehaviour", "yes"},
                  {"FixtureGatePath", gate()}});
    Client starter;
    auto run = starter.send(request(0));
    ASSERT_TRUE(logSays("Beginning migration for com.velbin.migration.accounts"));

    Client late;
    auto finished = late.send(request(0, {{"lastRelevantPlugin", kFirstPlugin}}));
    ASSERT_TRUE(finished->waitForEnd());
    EXPECT_EQ(finished->results(), std::vector<int64_t>{3});
    EXPECT_EQ(logCount("Plugin com.velbin.migration.usercontainers already completed."), 1u);

    Client reporter;
    EXPECT_TRUE(reporter.ask(request(8)).empty());
    EXPECT_TRUE(logSays("Did receive request to report migration failure. "
                        "_needsMigrationFailureReport was previously NO"));
    EXPECT_TRUE(platform::usernotification::recordedPrompts().empty());

    openGate();
    ASSERT_TRUE(run->waitForEnd());
    EXPECT_EQ(run->results(), std::vector<int64_t>{1});
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return platform::usernotification::recordedPrompts().size() == 1; }));
    const auto prompt = platform::usernotification::recordedPrompts()[0].asDictionary();
    const auto alert = platform::getOr<Dictionary>(
        prompt, platform::usernotification::kDictionaryKey, Dictionary{});
    EXPECT_EQ(platform::getOr<std::string>(alert, "AlertHeader", ""), "Data Migration Failed");
    EXPECT_EQ(platform::getOr<std::string>(alert, "DefaultButtonTitle", ""), "Tap-to-Fennet");
    // The alert holds the process until it is answered.
    EXPECT_NE(device_.servicePid(kCarryoverServiceLabel), 0);
    ASSERT_TRUE(platform::usernotification::answerPrompt(
                    platform::getOr<int64_t>(prompt, platform::usernotification::kNumberKey, 0), 0)
                    .ok());

    auto opened = [&] {
        auto store = platform::readPropertyListFile(
            device_.hostPath("/private/var/stowd/Library/AppRegistry/Registry.plist"));
        std::vector<std::string> urls;
        if (store && store->isDictionary())
            for (const Value& entry :
                 platform::getOr<platform::Array>(store->asDictionary(), "OpenedURLs", {}))
                if (entry.isDictionary())
                    urls.push_back(platform::getOr<std::string>(entry.asDictionary(), "URL", ""));
        return urls;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened().size() == 1; }));
    const std::string url = opened()[0];
    EXPECT_EQ(url.rfind(std::string(carryover::kKQProblemReportURLPrefix) +
                            "Title=Data%20Migration%20failed%20on%20b100&Description=",
                        0),
              0u)
        << url;
    for (const char* field : {"&Classification=", "&Reproducibility=", "&ComponentID=",
                              "&ComponentName=", "&ComponentVersion="})
        EXPECT_NE(url.find(field), std::string::npos) << field;
    EXPECT_EQ(exitAfterStarts(1), 0);
}

TEST_F(CarryoverProcessTest, SuppressedFailureAlertIsOnlyLogged) {
    platform::prefs::setAppValue(carryover::kKQSuppressMigrationFailureAlertKey, true,
                                 platform::migration::kKQMigrationPreferencesDomain,
                                 platform::prefs::kRootUser);
    ASSERT_TRUE(platform::prefs::appSynchronize(platform::migration::kKQMigrationPreferencesDomain,
                                                platform::prefs::kRootUser));
    {
        Client client;
        EXPECT_TRUE(client.ask(request(8)).empty());
    }
    EXPECT_EQ(exitAfterStarts(1), 0);
    EXPECT_EQ(logCount("Did receive request to report migration failure, but ignoring it."), 1u);
    EXPECT_TRUE(platform::usernotification::recordedPrompts().empty());
}

TEST_F(CarryoverProcessTest, ForcedMigrationRunsDespiteAnUnchangedBuild) {
    Client client;
    auto first = client.send(request(0, {{"checkNecessity", true}}));
    ASSERT_TRUE(first->waitForEnd());
    EXPECT_TRUE(client.ask(request(4)).empty());
    auto forced = client.send(request(0, {{"checkNecessity", true}}));
    ASSERT_TRUE(forced->waitForEnd());
    EXPECT_EQ(forced->results(), std::vector<int64_t>{1});
    EXPECT_EQ(logCount("Starting data migration..."), 2u);
}

// Keys of another type read as missing: a string "checkNecessity" is false, so the run is
// made though the build is unchanged; a number as "lastRelevantPlugin" names none; a listing
// on the same connection after two runs answers at once.
TEST_F(CarryoverProcessTest, MistypedKeysReadAsTheirDefaults) {
    Client client;
    auto first = client.send(request(0, {{"checkNecessity", true}}));
    ASSERT_TRUE(first->waitForEnd());
    auto mistyped =
        client.send(request(0, {{"checkNecessity", "true"}, {"lastRelevantPlugin", int64_t(7)}}));
    ASSERT_TRUE(mistyped->waitForEnd());
    EXPECT_EQ(mistyped->results(), std::vector<int64_t>{1});
    EXPECT_EQ(logCount("Starting data migration..."), 2u);
    EXPECT_EQ(client.ask(request(3, {{"visible", Dictionary{}}})), (Dictionary{{"success", true}}));
    EXPECT_EQ(client.ask(request(1)), (Dictionary{{"results", platform::Array{}}}));
}

// Items of no table: the window comes up, nothing runs, code 1.
TEST_F(CarryoverProcessTest, ItemsNoTableNamesRunNothing) {
    testsupport::makePluginBundle("stranger.migrator", "com.example.not.in.any.table");
    Client client;
    auto run = client.send(request(0));
    ASSERT_TRUE(run->waitForEnd());
    EXPECT_EQ(run->results(), std::vector<int64_t>{1});
    EXPECT_EQ(logCount("Beginning migration for "), 0u);
    EXPECT_FALSE(platform::progresswindow::recordedProgressWindowChanges().empty());
}

// The plug-ins run under the daemon's CPU-monitor limit: 100 % over 1.5 times their estimates
// (10 s and 5 s) in whole seconds, 22; the defaults are back before the client is answered.
TEST_F(CarryoverProcessTest, PluginRunsHoldTheCpuMonitorLimit) {
    testsupport::makePluginBundle("installation.migrator", "com.velbin.migration.installation");
    testsupport::makePluginBundle("contacts.migrator", "com.velbin.migration.contacts");
    writeContext({{"FixtureBehaviourByBundle", Dictionary{{"contacts.migrator", "gated"}}},
                  {"FixtureBehaviour", "yes"},
                  {"FixtureGatePath", gate()}});
    Client client;
    auto run = client.send(request(0));
    ASSERT_TRUE(logSays("Beginning migration for com.velbin.migration.contacts"));
    const pid_t daemon = device_.servicePid(kCarryoverServiceLabel);
    auto changes = platform::cpumon::recordedCpuMonitorLimitChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].pid, daemon);
    ASSERT_TRUE(changes[0].limit);
    EXPECT_EQ(changes[0].limit->percentage, 100);
    EXPECT_EQ(changes[0].limit->interval, 22);

    openGate();
    ASSERT_TRUE(run->waitForEnd());
    EXPECT_EQ(run->results(), std::vector<int64_t>{1});
    EXPECT_EQ(logCount("Beginning migration for "), 2u);
    changes = platform::cpumon::recordedCpuMonitorLimitChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].pid, daemon);
    EXPECT_FALSE(changes[1].limit);
}

// The 10.5 s after a request pass while its migration goes on: the process stays until the
// run is over, then ends clean.
TEST_F(CarryoverProcessTest, ALongMigrationEndsTheProcessOnlyAfterItsEnd) {
    testsupport::makePluginBundle("first.migrator", kFirstPlugin);
    writeContext({{"FixtureBehaviour", "gated"}, {"FixtureGatePath", gate()}});
    Client starter;
    auto run = starter.send(request(0));
    ASSERT_TRUE(logSays("Beginning migration for "));
    Client other;
    other.ask(request(9));
    // Later than msgID 0's exit time too.
    ASSERT_TRUE(logSays("did end transaction for event"));
    EXPECT_NE(device_.servicePid(kCarryoverServiceLabel), 0);
    openGate();
    ASSERT_TRUE(run->waitForEnd());
    EXPECT_EQ(exitAfterStarts(1), 0);
    std::string all = log();
    EXPECT_LT(all.find("Data migration complete; waiting 3 seconds."),
              all.rfind("did end transaction for event"));
}

// Other users holding idle connections, and flooding ones whose requests are refused: the
// entitled client is still answered, and the refused connections are closed.
TEST_F(CarryoverProcessTest, IdleAndRefusedFloodingPeersLeaveOthersServed) {
    testsupport::letOthersThrough(device_.root());
    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    testsupport::AttackerSet attackers(device_, "carryover-attackers");
    const bool holding =
        attackers.start("hold", {idle, "--uid", "65534", kKQMigratorServiceName, "hold", "40"});
    const bool flooding = attackers.start(
        "flood", {idle, "--uid", "65533", kKQMigratorServiceName, "flood", "4", "2000"});
    ASSERT_TRUE(holding && flooding);
    // Its requests carry no number: they read as migrate requests, which it may not make.
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return logCount("KQMigratorProxy refused msgID 0") >= 4; },
                               std::chrono::seconds(30)));
    Client client;
    EXPECT_TRUE(platform::get<bool>(client.ask(request(5)), "isMigrationNeeded"));
    EXPECT_EQ(logCount("Starting data migration..."), 0u);
    attackers.stop();
}

} // namespace
