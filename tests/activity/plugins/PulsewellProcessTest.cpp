// The built health-daemon plug-in as the device runs it: svcmgr keeps vitalhost alive with the
// Pulsewell module, and signed test clients make the daemon call it and read back what its
// managers recorded.
#include "activity/app/launch/RGInstall.h"
#include "platform/foundation/DevicePath.h"
#include "platform/health/VTHealthStore.h"
#include "platform/pluginhost/vitalhost/VitalhostProtocol.h"
#include "platform/pluginhost/vitalhost/launch/VitalhostServiceDefinition.h"
#include "tests/platform/pluginhost/HostControlClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

// Handed to posix_spawn so that the launched program inherits this process's environment.
extern char** environ;

namespace {

using namespace platform::pluginhost::vitalhost;
using namespace pluginhosttest;
using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;

// What a control call without a result reads back as: this text, and not an empty Value.
const Value kNone("(null)");

// Refers into the record it is given, so a record that is a temporary must not be used through it
// after the statement ends.
const Value& field(const Value& record, const char* key) {
    return record.asDictionary().at(key);
}

class PulsewellProcessTest : public ::testing::Test {
protected:
    // The service has to be registered before the device starts. The assertions stop a test early
    // when the built bundle is missing or the host can't be set up.
    void SetUp() override {
        ASSERT_FALSE(VitalhostBuiltBundlePath().empty());
        ASSERT_TRUE(device_
                        .addService(VitalhostServiceDefinition(VitalhostBuiltHostPath(),
                                                               VitalhostBuiltBundlePath()))
                        .ok());
        ASSERT_TRUE(device_.start().ok());
    }

    // One request to the daemon, answered by one value. It returns a value, so it can't use
    // ASSERT: a failed call is reported with the daemon's error text, and the test goes on with an
    // empty Value.
    Value value(const std::string& selector, const Array& arguments = {}) {
        auto reply = callHost(device_, kVitalhostControlService, selector, arguments, 1);
        EXPECT_EQ(reply.values.size(), 1u) << selector << ": " << reply.err;
        return reply.values.empty() ? Value() : reply.values[0];
    }
    // "<class>.<selector>" of each recorded call from the index on; the daemon's own by role.
    std::vector<std::string> callsFrom(size_t first) {
        const auto made = value("constructionsWithReply:").asArray();
        const auto all = value("callsWithReply:").asArray();
        std::vector<std::string> out;
        // The daemon's call list isn't cleared between steps. A test notes its length before
        // acting and reads from that index, so it sees just what the step caused.
        for (size_t i = first; i < all.size(); ++i) {
            const auto& receiver = field(all[i], "receiver").asDictionary();
            // Objects are numbered from 1 in the order they were made, so a receiver with number 9
            // is the ninth construction, made[8]. Roles such as "vitalhost" have no number and are
            // used as they are.
            const std::string who =
                receiver.count("host")
                    ? receiver.at("host").asString()
                    : field(made[size_t(receiver.at("object").asInt() - 1)], "class").asString();
            out.push_back(who + "." + field(all[i], "selector").asString());
        }
        return out;
    }
    // Take this before the step under test. The control requests used for reading back don't show
    // up in the recorded calls, so asking doesn't move the mark.
    size_t callCount() { return value("callsWithReply:").asArray().size(); }
    std::vector<std::string> classesMade() {
        std::vector<std::string> out;
        // Copied into a local so that the list outlives the reply it came from while the loop runs
        // over it.
        const auto all = value("constructionsWithReply:").asArray();
        for (const auto& made : all)
            out.push_back(field(made, "class").asString());
        return out;
    }

    bool logSays(const std::string& text) {
        // The log is written by another process, so the line may arrive after the reply does.
        // Polling avoids a failure that depends on timing.
        return testsupport::waitUntil(
            [&] { return device_.serviceLog(kVitalhostLabel).find(text) != std::string::npos; });
    }

    // The test framework creates a new fixture for each test, so each one has its own device and
    // daemon, with recordings that begin at that daemon's start.
    testsupport::Device device_;
};

TEST_F(PulsewellProcessTest, TheHostLoadsThePluginWhichBuildsItsManagersInOrder) {
    EXPECT_EQ(value("pluginIdentifierWithReply:"), Value("com.velbin.PulsewellPlugin"));
    // The list is exact and starts at the first construction in the daemon, so no offset is needed
    // as it is for the in-process tests, where one ledger serves them all.
    EXPECT_EQ(classesMade(), (std::vector<std::string>{"RGTrestaSettings",
                                                       "RGVitalminiDataCollector",
                                                       "VQActivityCacheManager",
                                                       "RGDailyHeartRateManager",
                                                       "RGCoachingAlertNotifier",
                                                       "RGAlertSuppressionManager",
                                                       "RGDataLogger",
                                                       "RGWristelWristEventsManager",
                                                       "RGSedentaryTimer",
                                                       "RGActionConditionMonitor",
                                                       "RGFirstPeekcardManager",
                                                       "RGCalmtideWeeklySummarySubmanager",
                                                       "RGDailyGoalCompletionManager",
                                                       "RGAchievementManagerV2",
                                                       "RGAchievementDataStore",
                                                       "RGDailyGoalProgressManager",
                                                       "RGMirlAchievementDefinitionAlertSuppressor",
                                                       "RGMirlAchievementDefinitionAlertNotifier",
                                                       "VQMirlAchievementDefinitionAlertManager",
                                                       "RGCalmtideCoachingSubmanager",
                                                       "RGCoachingManager",
                                                       "RGHeartRateNotificationManager"}));
    // Index 0 takes in the calls made while the plug-in was loading. There are just these five, so
    // the daemon must not have called a manager by itself before the test asks.
    EXPECT_EQ(callsFrom(0),
              (std::vector<std::string>{
                  "RGWristelWristEventsManager.addWristEventObserver:",
                  "RGSedentaryTimer.setDelegate:", "vitalhost.setAlertSuppressionService:",
                  "vitalhost.setAchievementDefinitionAlertManager:",
                  "vitalhost.registerForDaemonReady:"}));
}

TEST_F(PulsewellProcessTest, TheDaemonsCallsReachTheManagers) {
    // A notification reaches all three even when the first takes it.
    ASSERT_EQ(value("scriptDaemon:withReply:",
                    {Dictionary{{"answers", Dictionary{{"RGWristelWristEventsManager."
                                                        "daemonDidReceiveNotification:",
                                                        true}}}}}),
              kNone);
    // Marked after the scripting request, so the list below holds the notification's calls alone.
    size_t mark = callCount();
    EXPECT_EQ(value("daemonDidReceiveNotification:withReply:", {"note"}), Value(true));
    EXPECT_EQ(callsFrom(mark),
              (std::vector<std::string>{"RGWristelWristEventsManager.daemonDidReceiveNotification:",
                                        "RGSedentaryTimer.daemonDidReceiveNotification:",
                                        "RGTrestaSettings.daemonDidReceiveNotification:"}));

    // Collectors come from the daemon, class by class.
    const auto collectors = value("dataCollectorsWithReply:").asArray();
    // Guards the step back of four entries from the end of the construction list below.
    ASSERT_EQ(collectors.size(), 4u);
    const auto made = classesMade();
    // The collectors are made when they are asked for, so they stand at the end of the list, after
    // the managers built at load.
    EXPECT_EQ(
        std::vector<std::string>(made.end() - 4, made.end()),
        (std::vector<std::string>{"RGCalorimetryDataCollector", "RGOdometerDataCollector",
                                  "RGVelbinExerciseTimeDataCollector", "RGSwimmingDataCollector"}));

    // Daemon ready builds the handler and the auto-pause manager, once.
    const size_t before = made.size();
    // The first announcement answers 1 and the second 0. By then the plug-in is no longer called,
    // and the construction list must not grow.
    EXPECT_EQ(value("announceDaemonReadyWithReply:"), Value(int64_t(1)));
    EXPECT_EQ(value("announceDaemonReadyWithReply:"), Value(int64_t(0)));
    const auto after = classesMade();
    // Takes what was made since the collectors. With 22 managers and 4 collectors before is 26, so
    // the handler is entry 26 and the auto-pause manager entry 27.
    EXPECT_EQ(std::vector<std::string>(after.begin() + long(before), after.end()),
              (std::vector<std::string>{"RGHIDHandler", "RGWorkoutAutopauseManager"}));
}

TEST_F(PulsewellProcessTest, ADateOverrideReachesCoachingTheHelperAndTheCacheInOrder) {
    // Noon GMT on day 10, counting from day 0: 864000 + 43200 = 907200 seconds.
    const Date noon(10 * 86400.0 + 12 * 3600.0);
    struct Case {
        const char* name;
        Dictionary request;
        // The day number that today's summary should carry, counted in the zone of the request and
        // not in GMT.
        int64_t index;
    };
    // Tokyo is nine hours ahead, so noon GMT is 21:00 and still day 10. Honolulu is ten hours
    // behind, so 03:00 GMT on day 10 is 17:00 on day 9.
    const Case cases[] = {
        {"in Tokyo", {{"date", noon}, {"timeZone", "Asia/Tokyo"}}, 10},
        {"late in Honolulu is the day before",
         {{"date", Date(10 * 86400.0 + 3 * 3600.0)}, {"timeZone", "Pacific/Honolulu"}},
         9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = callCount();
        ASSERT_EQ(value("setCurrentActivityCacheOverride:withReply:", {c.request}), kNone);
        EXPECT_EQ(callsFrom(mark),
                  (std::vector<std::string>{
                      "RGCoachingManager.setCurrentDateOverride:",
                      "RGCoachingManager.setCurrentCalendar:",
                      "VQActivityCacheManager.setCurrentActivityCacheOverrideDate:timeZone:"
                      "completion:"}));
        // The call list shows coaching and the cache. That the override took hold for the summary
        // is seen here, by the day it now reports.
        auto today = value("todayActivitySummaryWithReply:");
        ASSERT_TRUE(today.isDictionary());
        EXPECT_EQ(today.asDictionary().at("index"), Value(c.index));
    }
}

TEST_F(PulsewellProcessTest, AStandReminderGoesThroughOnlyOnceAMoveGoalIsSaved) {
    const Date noon(10 * 86400.0 + 12 * 3600.0);
    // Fixes the daemon's day, so the goal saved further down for the same noon belongs to the
    // summary that the gate looks at.
    ASSERT_EQ(value("setCurrentActivityCacheOverride:withReply:",
                    {Dictionary{{"date", noon}, {"timeZone", "GMT"}}}),
              kNone);
    // The timeout is ten minutes after the overridden noon. These values come back in the
    // arguments check, so they have to agree with it.
    const Dictionary reminder{
        {"alertType", int64_t(2)},       {"timeout", Date(noon.unixSeconds() + 600)},
        {"activeHourCount", int64_t(3)}, {"totalCount", int64_t(8)},
        {"wheelchairUser", false},       {"experimentInstance", "exp"}};
    const std::string fetch =
        "RGAlertSuppressionManager.fetchActivityAlertSuppressionStateWithCompletion:";
    const std::string show = "RGCoachingAlertNotifier.showSedentaryAlertOfType:withTimeoutDate:"
                             "withActiveHourCount:withTotalCount:wheelchairUser:"
                             "experimentInstance:";
    auto ask = [&](const Dictionary& request) {
        const size_t mark = callCount();
        // True says that the request was carried out, not that an alert was shown: a reminder
        // stopped at the gate answers true as well. The returned calls tell the difference.
        EXPECT_EQ(value("sedentaryTimerRequestsAlert:withReply:", {request}), Value(true));
        return callsFrom(mark);
    };

    // Nothing saved yet: a zero goal, so set-up is not done; hiding still goes through.
    EXPECT_EQ(ask(reminder), std::vector<std::string>{});
    EXPECT_TRUE(logSays("Activity app not setup."));
    EXPECT_EQ(ask({{"hide", true}}),
              std::vector<std::string>{"RGCoachingAlertNotifier.hideSedentaryActivityAlert"});

    // Points this process at the device's files before the store is opened, so that the goal is
    // written where the daemon reads it.
    platform::setDeviceRoot(device_.root());
    VTHealthStore store;
    ASSERT_TRUE(
        store.saveGoal(VTQuantityKind::ActiveEnergyBurned,
                       VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 450),
                       std::chrono::system_clock::from_time_t(std::time_t(noon.unixSeconds()))));
    // The daemon has been running since SetUp, so it has to notice a goal saved by another process
    // without a restart.
    EXPECT_EQ(ask(reminder), (std::vector<std::string>{fetch, show}));
    const auto all = value("callsWithReply:").asArray();
    // Relies on the check above, which puts the show call last. The arguments arrive as they were
    // sent, with the timeout unchanged.
    EXPECT_EQ(field(all.back(), "arguments"), Value(Array{int64_t(2), reminder.at("timeout"),
                                                          int64_t(3), int64_t(8), false, "exp"}));

    // Suppression is turned on while the goal stays in place, so a reminder stopped from here on
    // is stopped by the second gate.
    ASSERT_EQ(value("scriptDaemon:withReply:",
                    {Dictionary{
                        {"answers", Dictionary{{"RGAlertSuppressionManager."
                                                "fetchActivityAlertSuppressionStateWithCompletion:",
                                                true}}}}}),
              kNone);
    EXPECT_EQ(ask(reminder), std::vector<std::string>{fetch});
}

// `watch launch` of the installed Ringdial on the device's root, playing `script`; its exit
// status. The app keeps its own clock: its swipes and page animations are timed on it.
int launchRingdial(const std::string& root, const std::string& folder, const std::string& script) {
    const std::string scriptPath = folder + "/script.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the launched program opens the script.
    std::ofstream(scriptPath) << script;
    std::vector<std::string> words{WATCH_PROGRAM, "launch",   root,      "Ringdial",
                                   "--script",    scriptPath, "--shots", folder};
    std::vector<char*> argv;
    // argv points into the strings held by words, so words must not be changed or go away before
    // the spawn.
    for (auto& w : words)
        argv.push_back(w.data());
    // The spawned program's argument list has to end in a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string errPath = folder + "/stderr.txt";
    // Sends the program's error output to a file in the same folder, where the caller picks it up
    // for its failure message.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    int status = -1;
    // The program is named by path and isn't searched for in PATH. If it can't be started, status
    // keeps its -1.
    if (posix_spawn(&pid, WATCH_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
        int raw = 0;
        // Waits without a limit until the program ends, so what it saved is complete when this
        // function returns.
        waitpid(pid, &raw, 0);
        // An end by signal gives -1, the same as a failed start. Zero therefore means that the
        // program ran and exited normally.
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// Ringdial's getting started as a new wearer takes it: the introduction swiped through, every
// metric skipped, a level chosen and the editor's goal taken.
const char* const kRingdialSetUpScript =
    "wait 4\n"
    "swipe 120 85 10 85\nwait 1\nswipe 120 85 10 85\nwait 1\n"
    "swipe 120 85 10 85\nwait 1\nswipe 120 85 10 85\nwait 1\n"
    "tap RGGSGettingStartedSummaryView/WUButton\nwait 1\n"
    "tap RGGSMenuButtonCell[0]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
    "tap RGGSMenuButtonCell[1]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
    "crown 2\nwait 1\n"
    "tap RGGSMenuButtonCell[2]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
    "tap RGGSMenuButtonCell[3]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
    "tap RGGSMenuButtonCell[4]\nwait 1\ntap 68 146\nwait 1\n"
    "tap RGGSButtonCell[1]\nwait 1\n"
    "crown 8\nwait 1\ntap RGGSSetGoalButtonCell/WUButton\nwait 1\n"
    "tap QGVActivityLevelView/WUButton[1]\nwait 1\n"
    "tap QGVAdjustAcceptView/WUButton\nwait 2\nshot rings\n";

TEST_F(PulsewellProcessTest, AGoalSavedByRingdialsEditorLetsTheNextReminderThrough) {
    ASSERT_TRUE(ringdial::installRingdial(device_.root()).ok());
    // The timeout, wheelchair and experiment entries are left out, so the daemon has to accept a
    // request without them.
    const Dictionary reminder{
        {"alertType", int64_t(1)}, {"activeHourCount", int64_t(2)}, {"totalCount", int64_t(5)}};
    const std::string show = "RGCoachingAlertNotifier.showSedentaryAlertOfType:withTimeoutDate:"
                             "withActiveHourCount:withTotalCount:wheelchairUser:"
                             "experimentInstance:";
    const std::string fetch =
        "RGAlertSuppressionManager.fetchActivityAlertSuppressionStateWithCompletion:";
    auto ask = [&] {
        const size_t mark = callCount();
        EXPECT_EQ(value("sedentaryTimerRequestsAlert:withReply:", {reminder}), Value(true));
        return callsFrom(mark);
    };
    // Counts the refusals in the log so far. The first refusal's line stays in the log, so merely
    // looking for the text couldn't show that a second one was added.
    auto notSetUp = [&] {
        const std::string log = device_.serviceLog(kVitalhostLabel);
        size_t n = 0;
        // The search goes on one character past each hit, and the text can't overlap itself, so
        // each line counts once.
        for (size_t at = log.find("Activity app not setup."); at != std::string::npos;
             at = log.find("Activity app not setup.", at + 1))
            ++n;
        return n;
    };

    EXPECT_EQ(ask(), std::vector<std::string>{});
    // Waiting for exactly one also makes sure that the first line has arrived, so that the later
    // count of 2 can't be reached by a late line alone.
    EXPECT_TRUE(testsupport::waitUntil([&] { return notSetUp() == 1; }));

    testsupport::TempDir shots("pulsewell-ringdial");
    const std::string folder = shots.path();
    // The lambda is run just when the assertion fails, and adds the program's error output to the
    // message.
    ASSERT_EQ(launchRingdial(device_.root(), folder, kRingdialSetUpScript), 0) << [&] {
        std::ifstream in(folder + "/stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The picture is the last step of the script, so its presence shows that the steps before it
    // were played through.
    ASSERT_TRUE(std::filesystem::is_regular_file(folder + "/rings.png"));
    // No date is overridden in this test, so the goal from the editor has to count for the
    // daemon's present day.
    EXPECT_EQ(ask(), (std::vector<std::string>{fetch, show}));

    // A goal of zero saved afterwards is not a set-up app.
    platform::setDeviceRoot(device_.root());
    VTHealthStore store;
    // Saved for the present time, so it takes over from the editor's goal for the same day. A
    // saved goal isn't enough by itself: it has to be above zero.
    ASSERT_TRUE(store.saveGoal(VTQuantityKind::ActiveEnergyBurned,
                               VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 0),
                               std::chrono::system_clock::now()));
    EXPECT_EQ(ask(), std::vector<std::string>{});
    // The count goes from 1 to 2, so the reminder that went through in between must not have
    // logged a refusal.
    EXPECT_TRUE(testsupport::waitUntil([&] { return notSetUp() == 2; }));
}

} // namespace
