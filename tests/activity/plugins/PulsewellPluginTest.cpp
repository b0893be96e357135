// The health daemon's activity plug-in in process, on the framework's recording fakes: what it
// builds and in which order, where each daemon call goes, the stand-reminder gate and the
// internal-install hooks.
#include "activity/plugins/RGPulsewellPlugin.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/JXTimeZone.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "platform/vitalhost/VQRecordingLedger.h"
#include "platform/vitalhost/VTCurrentActivityCacheObserverQuery.h"
#include "platform/vitalhost/VTCurrentActivityCacheQuery.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;
using pulsewell::RGPulsewellPlugin;

// The result refers into the record, so a caller that passes a temporary has to finish with it, or
// copy it, within the same statement.
const Value& field(const Value& record, const char* key) {
    return record.asDictionary().at(key);
}
// The shape in which the ledger records an object that belongs to the daemon: by its role and not
// by a number.
Value host(const char* role) {
    return Dictionary{{"host", role}};
}
// The shape for an object the ledger saw being made. The number is its place in the construction
// list counted from 1, so object 1 is entry 0.
Value object(int64_t n) {
    return Dictionary{{"object", n}};
}

// Today's summary as a test sets it: none, loading, or with a move goal.
class ScriptedSummaryHelper : public VQCurrentActivitySummaryHelper {
public:
    // An empty optional is an answer of its own here: the gate test expects it to count as set up,
    // unlike a summary with a zero goal.
    std::optional<VTActivitySummary> todayActivitySummary() const override { return today; }
    std::optional<VTActivitySummary> today;
};
class ScriptedProfile : public VQProfile {
public:
    // The same helper object is handed out on each call, so a test can change its summary long
    // after the plug-in was built and the plug-in still sees the change.
    std::shared_ptr<VQCurrentActivitySummaryHelper> currentActivitySummaryHelper() const override {
        return helper;
    }
    std::shared_ptr<ScriptedSummaryHelper> helper = std::make_shared<ScriptedSummaryHelper>();
};
class ScriptedDaemon : public VQVitalhost {
public:
    std::shared_ptr<VQProfile> primaryProfile() const override { return profile; }
    // Held by its scripted type, so that tests can reach profile->helper->today without a cast.
    std::shared_ptr<ScriptedProfile> profile = std::make_shared<ScriptedProfile>();
};

// Loading and goal are set independently, which lets a test build a summary that has a goal of 400
// and is still loading.
VTActivitySummary summaryWithGoal(double kcal, bool loading) {
    VTActivitySummary summary;
    summary.setActiveEnergyBurnedGoal(
        VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), kcal));
    summary._setDataLoading(loading);
    return summary;
}

class PulsewellPluginTest : public ::testing::Test {
protected:
    // The order matters. The log sink and the scripted answers are in place before the plug-in is
    // built, and the calls it makes while being built are set aside in wiring_, so a test body
    // starts with an empty call list.
    void SetUp() override {
        platform::log::Logger::setDebugEnabled(true);
        platform::log::Logger::setShowPrivate(true);
        // The sink is shared by the whole process and captures this fixture, so TearDown has to
        // replace it before the fixture goes away. The lock lets a line arrive from another thread
        // while a test reads the list.
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(logMutex_);
            logged_.push_back(line.message);
        });
        // Answers live in the shared ledger and outlast a test, so the two that decide the usual
        // paths are put back to false before the plug-in can ask for them.
        ledger().setAnswer("VQActivityDemoDataStore.shouldShowActivityDemoData", false);
        ledger().setAnswer(kSuppressed, false);
        // The ledger keeps growing from test to test. This index marks where the objects of this
        // test's plug-in begin.
        firstConstruction_ = ledger().constructions().size();
        markCalls();
        plugin_ = RGPulsewellPlugin::initWithVitalhost(daemon_);
        ASSERT_TRUE(plugin_);
        // Has to be read before the next mark, which moves the start of the call list past these
        // calls.
        wiring_ = callsSinceMark();
        markCalls();
    }
    void TearDown() override {
        platform::log::setTestSink({});
        platform::devinfo::resetAnswersForTesting();
    }

    static VQRecordingLedger& ledger() { return VQRecordingLedger::shared(); }
    // Copies the part of the shared list that was made since SetUp took its index, which includes
    // objects a test makes itself. Positions in the result are relative to that index, while the
    // object numbers inside the records still count from the start of the ledger.
    Array constructions() const {
        auto all = ledger().constructions();
        return Array(all.begin() + long(firstConstruction_), all.end());
    }
    // Nothing is removed from the ledger; the mark just moves to its present end. The captured log
    // lines are cleared, so logged and loggedStartingWith also answer for the time since the mark.
    void markCalls() {
        firstCall_ = ledger().calls().size();
        std::lock_guard lock(logMutex_);
        logged_.clear();
    }
    // "<class>.<selector>" of each call since the mark, the daemon's own as "vitalhost".
    std::vector<std::string> callsSinceMark() const {
        const auto all = ledger().calls();
        // The full list is needed here and not the slice from constructions(), because object
        // numbers run over the whole ledger. A receiver numbered 30 is made[29], whichever test
        // made it.
        const auto made = ledger().constructions();
        std::vector<std::string> out;
        for (size_t i = firstCall_; i < all.size(); ++i) {
            const auto& call = all[i].asDictionary();
            const auto& receiver = call.at("receiver").asDictionary();
            std::string who;
            // The daemon's own objects carry no object number, so the role has to be tried first;
            // the other branch reads a key that such a receiver lacks.
            if (receiver.count("host"))
                who = receiver.at("host").asString();
            else
                who = made[size_t(receiver.at("object").asInt() - 1)]
                          .asDictionary()
                          .at("class")
                          .asString();
            out.push_back(who + "." + call.at("selector").asString());
        }
        return out;
    }
    // Looks at the end of the whole ledger and takes no notice of the mark. Check callsSinceMark
    // first, or the arguments may belong to an earlier call; at least one call must have been
    // recorded.
    Array argumentsOfLastCall() const {
        return field(ledger().calls().back(), "arguments").asArray();
    }
    // Matches the whole message, so it suits lines whose text is fixed.
    bool logged(const std::string& message) {
        std::lock_guard lock(logMutex_);
        return std::find(logged_.begin(), logged_.end(), message) != logged_.end();
    }
    // For lines that end in text the test doesn't spell out, such as a formatted date. Searching
    // backwards from position 0 can match at the very start and nowhere else.
    bool loggedStartingWith(const std::string& prefix) {
        std::lock_guard lock(logMutex_);
        return std::any_of(logged_.begin(), logged_.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    // Used both as the recorded selector and as part of the expected log text, so a change to the
    // wording affects both checks.
    static constexpr const char* kShowSelector =
        "showSedentaryAlertOfType:withTimeoutDate:withActiveHourCount:withTotalCount:"
        "wheelchairUser:experimentInstance:";
    // The key under which the ledger looks up its answer to the suppression check: true stands for
    // suppressed alerts, false lets them through.
    static constexpr const char* kSuppressed =
        "RGAlertSuppressionManager.fetchActivityAlertSuppressionStateWithCompletion:";
    // Declared before plugin_ so that it is destroyed after it; the plug-in was built on a
    // reference to this daemon.
    ScriptedDaemon daemon_;
    std::shared_ptr<RGPulsewellPlugin> plugin_;
    std::vector<std::string> wiring_;
    size_t firstConstruction_ = 0, firstCall_ = 0;
    std::mutex logMutex_;
    std::vector<std::string> logged_;
};

TEST_F(PulsewellPluginTest, BuildsEveryManagerInOrderFromWhatWasMadeBefore) {
    // Earlier tests may have left objects in the ledger, so the expected identities are worked out
    // from the number of the first one made here.
    const int64_t n = field(constructions()[0], "number").asInt();
    // Turns a step in the table, counted from 1, into a ledger number. If 22 objects came before,
    // n is 23 and at(3) is object 25, the activity cache manager.
    auto at = [n](int64_t step) { return object(n + step - 1); };
    const Value profile = host("profile"), settings = at(1),
                scheduler = host("backgroundTaskScheduler"),
                helper = host("currentActivitySummaryHelper");
    // Step numbers as the plug-in makes them; the achievement store comes with its manager.
    const std::vector<std::pair<const char*, Array>> expected{
        {"RGTrestaSettings", {host("vitalhost")}},
        {"RGVitalminiDataCollector", {profile, settings}},
        {"VQActivityCacheManager", {profile}},
        {"RGDailyHeartRateManager", {profile, at(3)}},
        {"RGCoachingAlertNotifier", {}},
        {"RGAlertSuppressionManager", {}},
        {"RGDataLogger", {profile, at(5), settings}},
        {"RGWristelWristEventsManager", {profile, scheduler, Dictionary{{"onWristMonitor", true}}}},
        {"RGSedentaryTimer", {profile, settings, at(8), at(7)}},
        {"RGActionConditionMonitor", {}},
        {"RGFirstPeekcardManager", {profile, settings}},
        {"RGCalmtideWeeklySummarySubmanager", {profile, settings}},
        {"RGDailyGoalCompletionManager", {profile, settings}},
        {"RGAchievementManagerV2", {profile, at(13), settings}},
        {"RGAchievementDataStore", {profile}},
        {"RGDailyGoalProgressManager", {profile, settings, at(7)}},
        {"RGMirlAchievementDefinitionAlertSuppressor", {helper, at(8), scheduler, settings}},
        {"RGMirlAchievementDefinitionAlertNotifier", {at(5)}},
        {"VQMirlAchievementDefinitionAlertManager", {profile, scheduler, at(17), at(18)}},
        {"RGCalmtideCoachingSubmanager", {host("vitalhost"), settings}},
        {"RGCoachingManager",
         {Array{at(11), at(16), at(13), at(14), at(20), at(12)}, profile, at(5), helper, scheduler,
          at(8), at(15), settings, at(7)}},
        {"RGHeartRateNotificationManager", {profile}},
    };
    const Array made = constructions();
    // Stops the test on a different count, since the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(made.size(), expected.size());
    // Row i is step i + 1, and the arguments point to lower steps than their own row. Adding or
    // moving a construction in the plug-in therefore shifts the at() numbers of what comes after
    // it, and these have to be renumbered along with the row.
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(field(made[i], "class"), Value(expected[i].first));
        EXPECT_EQ(field(made[i], "arguments"), Value(expected[i].second));
    }
}

TEST_F(PulsewellPluginTest, RegistersWithTheDaemonOnlyOnceEverythingIsBuilt) {
    const std::vector<std::string> wiring{
        "RGWristelWristEventsManager.addWristEventObserver:", "RGSedentaryTimer.setDelegate:",
        "vitalhost.setAlertSuppressionService:", "vitalhost.setAchievementDefinitionAlertManager:",
        "vitalhost.registerForDaemonReady:"};
    // Compares the whole list, so a further call during construction fails here too. Registering
    // for daemon ready comes last, after the delegate and both daemon services are set.
    EXPECT_EQ(wiring_, wiring);
    EXPECT_EQ(plugin_->pluginIdentifier(), "com.velbin.PulsewellPlugin");

    // When the base initialiser declines, the result has to be null and no manager may have been
    // made by then. The check must therefore come before the first construction in the plug-in.
    ScriptedDaemon declining;
    declining.setBaseInitDeclines(true);
    const size_t before = ledger().constructions().size();
    EXPECT_FALSE(RGPulsewellPlugin::initWithVitalhost(declining));
    EXPECT_EQ(ledger().constructions().size(), before);
}

TEST_F(PulsewellPluginTest, EachDaemonCallReachesTheManagerItNames) {
    auto client = std::make_shared<VQRecordedObject>("TestClient", Array{});
    struct Case {
        const char* name;
        std::function<void()> call;
        // The exact list of calls, so a row also shows that no other recorded manager was touched.
        // An empty list means that the call reaches none.
        std::vector<std::string> reaches;
    };
    const Case cases[] = {
        {"a server for a client", [&] { EXPECT_TRUE(plugin_->serverWithClient(client)); }, {}},
        {"alert registration",
         [&] { plugin_->registerServer(client, 6); },
         {"RGCoachingAlertNotifier.registerForActivityAlerts:notificationTypes:"}},
        {"alert unregistration",
         [&] { plugin_->unregisterServerForNotifications(client); },
         {"RGCoachingAlertNotifier.unregisterForActivityAlerts:"}},
        {"on the wrist",
         [&] { plugin_->wristStateChangedToOnWrist(); },
         {"RGSedentaryTimer.startSedentaryTimerIfPossible"}},
        {"off the wrist",
         [&] { plugin_->wristStateChangedToOffWrist(); },
         {"RGSedentaryTimer.stopSedentaryTimer"}},
        {"wrist detection disabled",
         [&] { plugin_->wristStateDetectionDisabled(); },
         {"RGSedentaryTimer.stopSedentaryTimer"}},
        {"hide, with set-up not done",
         [&] {
             // A loaded summary with a zero goal is the state in which the gate turns a reminder
             // away. Hiding doesn't pass that gate, so an alert already on screen can still be
             // taken down.
             daemon_.profile->helper->today = summaryWithGoal(0, false);
             plugin_->hideSedentaryActivityAlert();
         },
         {"RGCoachingAlertNotifier.hideSedentaryActivityAlert"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mark for each row keeps the calls of earlier rows out of its list.
        markCalls();
        c.call();
        EXPECT_EQ(callsSinceMark(), c.reaches);
    }

    // The servers are made from the caller's own objects.
    auto server = plugin_->serverWithClient(client);
    EXPECT_EQ(server->className(), "RGPulsewellServer");
    auto configuration = std::make_shared<VQRecordedObject>("TestConfiguration", Array{});
    auto session = plugin_->calmtideServerForClient(client, configuration, daemon_, nullptr);
    ASSERT_TRUE(session);
    // The session is the newest construction, so its record is the last one. The null passed as
    // the fourth argument is recorded as an empty Value and keeps its place in the list.
    EXPECT_EQ(
        field(ledger().constructions().back(), "arguments"),
        Value(Array{client->identity(), configuration->identity(), host("vitalhost"), Value()}));
    plugin_->registerServer(client, 6);
    EXPECT_EQ(argumentsOfLastCall(), (Array{client->identity(), int64_t(6)}));
}

// The three low bits of the mask choose who takes the notification. With mask 5 the wrist events
// manager and the settings take it and the timer doesn't, and the result is true; mask 0 alone
// gives false.
TEST_F(PulsewellPluginTest, ANotificationReachesAllThreeAndIsTakenWhenAnyTakesIt) {
    const char* takers[] = {"RGWristelWristEventsManager", "RGSedentaryTimer", "RGTrestaSettings"};
    for (int mask = 0; mask < 8; ++mask) {
        SCOPED_TRACE(mask);
        for (int i = 0; i < 3; ++i)
            ledger().setAnswer(std::string(takers[i]) + ".daemonDidReceiveNotification:",
                               (mask >> i) & 1);
        markCalls();
        EXPECT_EQ(plugin_->daemonDidReceiveNotification("note"), mask != 0);
        // The same three calls are expected for all masks, so the plug-in may not stop at the
        // first taker. A short-circuiting "or" over the calls would fail at mask 1.
        EXPECT_EQ(callsSinceMark(), (std::vector<std::string>{
                                        "RGWristelWristEventsManager.daemonDidReceiveNotification:",
                                        "RGSedentaryTimer.daemonDidReceiveNotification:",
                                        "RGTrestaSettings.daemonDidReceiveNotification:"}));
    }
    // SetUp doesn't reset these three answers, so they are put back here to keep later tests from
    // seeing the notification taken.
    for (const char* taker : takers)
        ledger().setAnswer(std::string(taker) + ".daemonDidReceiveNotification:", false);
}

TEST_F(PulsewellPluginTest, CollectorsComeInTheirClassesOrder) {
    const auto collectors = plugin_->dataCollectors();
    std::vector<std::string> classes;
    for (const auto& c : collectors)
        classes.push_back(c->className());
    // Order is part of the check: the same four collectors in another sequence would fail.
    EXPECT_EQ(classes, (std::vector<std::string>{
                           "RGCalorimetryDataCollector", "RGOdometerDataCollector",
                           "RGVelbinExerciseTimeDataCollector", "RGSwimmingDataCollector"}));
}

TEST_F(PulsewellPluginTest, TheSetUpGateLetsAReminderReachTheSuppressionCheckOnlyWhenSetUp) {
    const char* unknown = "Activity app setup value unknown.";
    const char* notSetUp = "Activity app not setup.";
    const std::string fetch =
        "RGAlertSuppressionManager.fetchActivityAlertSuppressionStateWithCompletion:";
    const std::string show = std::string("RGCoachingAlertNotifier.") + kShowSelector;
    struct Case {
        const char* name;
        std::optional<VTActivitySummary> today;
        bool suppressed;
        // Null when neither set-up line may be logged, as in the rows that pass the gate.
        const char* setUpLine;
        bool checked;
    };
    // Each summary state is tried with suppression off and on. While the gate is closed the
    // suppression answer must make no difference, because the check isn't even made.
    const Case cases[] = {
        {"loading, even with a goal", summaryWithGoal(400, true), false, unknown, false},
        {"loading, suppressed", summaryWithGoal(400, true), true, unknown, false},
        {"zero goal", summaryWithGoal(0, false), false, notSetUp, false},
        {"zero goal, suppressed", summaryWithGoal(0, false), true, notSetUp, false},
        {"no summary counts as set up", std::nullopt, false, nullptr, true},
        {"no summary, suppressed", std::nullopt, true, nullptr, true},
        {"a goal", summaryWithGoal(400, false), false, nullptr, true},
        {"a goal, suppressed", summaryWithGoal(400, false), true, nullptr, true},
    };
    const Date timeout(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set while the plug-in is already running, so the gate has to look at the summary when
        // the reminder comes and not keep what it saw at construction.
        daemon_.profile->helper->today = c.today;
        ledger().setAnswer(kSuppressed, c.suppressed);
        markCalls();
        plugin_->showSedentaryAlertOfType(3, timeout, 2, 9, true, "exp-1");
        std::vector<std::string> reached;
        // Two gates in a row: set-up decides whether suppression is asked about, and its answer
        // decides whether the notifier is called. A set-up but suppressed row therefore expects
        // the fetch alone.
        if (c.checked)
            reached.push_back(fetch);
        if (c.checked && !c.suppressed)
            reached.push_back(show);
        EXPECT_EQ(callsSinceMark(), reached);
        // Both lines are tested in each row, so the wrong one showing up fails as well. The null
        // test has to come before the string is built from the pointer.
        for (const char* line : {unknown, notSetUp})
            EXPECT_EQ(logged(line), c.setUpLine && std::string(line) == c.setUpLine) << line;
        // In the last form the selector follows the tag directly, so a "Not firing" line can't
        // pass for the line of a reminder that went through.
        const std::string gateLine =
            !c.checked     ? "[SEDT] Not firing the alert as setup is NOT complete. "
            : c.suppressed ? "[SEDT] Not firing the alert as Activity alerts are SUPPRESSED. "
                           : "[SEDT] ";
        EXPECT_TRUE(loggedStartingWith(gateLine + kShowSelector +
                                       " in RGPulsewellPlugin with alertType: 3 and timeout: "));
        // Just in these rows is the show call the last one recorded; in the others the last
        // arguments would be those of another call.
        if (c.checked && !c.suppressed) {
            // Passed on as received.
            EXPECT_EQ(argumentsOfLastCall(),
                      (Array{int64_t(3), timeout, int64_t(2), int64_t(9), true, "exp-1"}));
        }
    }
    // The last row leaves suppression on, and the shared ledger would carry that past this test.
    ledger().setAnswer(kSuppressed, false);
}

TEST_F(PulsewellPluginTest, TheDateOverrideGoesToCoachingThenTheHelperThenTheCache) {
    struct Case {
        const char* name;
        const char* zone;
        bool withCompletion;
        // The zone that the coaching calendar is expected to have, recorded by name. With no zone
        // given this differs from what the cache receives, which is an empty value.
        Value calendarZone;
    };
    // A calendar that was given no zone is expected to be in the system's, so the name is looked
    // up and the test doesn't depend on where it runs.
    const auto systemZone = platform::JXTimeZone::systemTimeZone()->name();
    const Case cases[] = {
        {"a zone and a completion", "Asia/Tokyo", true, Value("Asia/Tokyo")},
        {"no zone: the calendar keeps its own", nullptr, true, Value(systemZone)},
        {"no completion", "Europe/Paris", false, Value("Europe/Paris")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto zone = c.zone ? platform::JXTimeZone::timeZoneWithName(c.zone) : nullptr;
        int completed = 0;
        markCalls();
        plugin_->setCurrentActivityCacheOverrideDate(
            Date(5000), zone,
            c.withCompletion ? std::function<void()>([&] { ++completed; }) : nullptr);
        EXPECT_EQ(callsSinceMark(),
                  (std::vector<std::string>{
                      "RGCoachingManager.setCurrentDateOverride:",
                      "RGCoachingManager.setCurrentCalendar:",
                      "VQActivityCacheManager.setCurrentActivityCacheOverrideDate:timeZone:"
                      "completion:"}));
        // The calendar call is second to last, just before the cache call, which the list checked
        // above guarantees.
        const auto calls = ledger().calls();
        EXPECT_EQ(field(calls[calls.size() - 2], "arguments"), Value(Array{c.calendarZone}));
        // The third argument is recorded as true in the row without a completion as well, so it
        // doesn't tell whether the caller gave one. The counter below does.
        EXPECT_EQ(argumentsOfLastCall(),
                  (Array{Date(5000), c.zone ? Value(c.zone) : Value(), true}));
        // Read straight after the call, so the completion has to have run by the time the call
        // returns. An empty one must be passed over without being invoked.
        EXPECT_EQ(completed, c.withCompletion ? 1 : 0);
    }
}

TEST_F(PulsewellPluginTest, DaemonReadyBuildsTheHandlerAndAutopauseOnce) {
    const size_t before = ledger().constructions().size();
    plugin_->daemonReady(daemon_);
    auto handler = plugin_->hidHandler();
    auto autopause = plugin_->workoutAutopauseManager();
    ASSERT_TRUE(handler && autopause);
    const auto made = ledger().constructions();
    ASSERT_EQ(made.size(), before + 2);
    EXPECT_EQ(field(made[before], "class"), Value("RGHIDHandler"));
    // The auto-pause manager takes the handler as an argument, so the handler has to be made
    // first.
    EXPECT_EQ(field(made[before + 1], "arguments"),
              Value(Array{host("vitalhost"), handler->identity()}));

    // A repeated ready call must keep the existing pair: a second pair would show in the
    // construction count, and a replaced one in the pointers.
    plugin_->daemonReady(daemon_);
    EXPECT_EQ(ledger().constructions().size(), before + 2);
    EXPECT_EQ(plugin_->hidHandler(), handler);
    EXPECT_EQ(plugin_->workoutAutopauseManager(), autopause);
}

TEST_F(PulsewellPluginTest, OnlyTheActivityCacheQueryItselfGetsAServer) {
    struct Case {
        const char* name;
        // A reference, so the class object has to outlive the table; that is why the unrelated
        // class is a local declared before it.
        const VTQueryClass& queryClass;
        bool demo;
        const char* server;
    };
    const VTQueryClass unrelated("SomeOtherQuery", nullptr);
    const Case cases[] = {
        {"the query", VTCurrentActivityCacheQuery::queryClass(), false,
         "VQCurrentActivityCacheQueryServer"},
        {"the query with demo data", VTCurrentActivityCacheQuery::queryClass(), true,
         "VQCurrentActivityCacheDemoQueryServer"},
        {"a subclass", VTCurrentActivityCacheObserverQuery::queryClass(), false, nullptr},
        {"another query", unrelated, true, nullptr},
    };
    auto client = std::make_shared<VQRecordedObject>("TestClient", Array{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The demo answer is changed after the plug-in was built, so it has to be asked for when a
        // query arrives.
        ledger().setAnswer("VQActivityDemoDataStore.shouldShowActivityDemoData", c.demo);
        auto server = plugin_->queryServerForUUID(platform::Uuid(), nullptr, c.queryClass, nullptr,
                                                  client, daemon_.profile, nullptr);
        // A null result is the expected refusal. The subclass row shows that the class is matched
        // exactly and not by descent, and the last row that demo data doesn't widen the match.
        if (!c.server) {
            EXPECT_FALSE(server);
            continue;
        }
        ASSERT_TRUE(server);
        EXPECT_EQ(server->className(), c.server);
        const auto arguments = field(ledger().constructions().back(), "arguments").asArray();
        // The last constructor argument tells the two servers' sources apart: the demo server gets
        // the profile, the ordinary one the plug-in's own cache manager.
        EXPECT_EQ(arguments.back(),
                  c.demo ? host("profile") : plugin_->activityCacheManager()->identity());
    }
    ledger().setAnswer("VQActivityDemoDataStore.shouldShowActivityDemoData", false);
}

TEST_F(PulsewellPluginTest, TheTestHooksWorkOnAnInternalInstallOnly) {
    auto feeder = std::make_shared<VQRecordedObject>("TestFeeder", Array{});
    platform::devinfo::setAnswerForTesting("InternalBuild", false);
    plugin_->_setPluginDataFeeder(feeder);
    plugin_->_setPluginHeartRateEnable(1);
    // Covers both hooks at once: on an install that isn't internal neither may reach a manager.
    // TearDown resets the scripted device answer.
    EXPECT_TRUE(callsSinceMark().empty());

    platform::devinfo::setAnswerForTesting("InternalBuild", true);
    // Taken after the feeder exists, so the difference at the end of the test counts just what the
    // hooks make.
    const size_t before = ledger().constructions().size();
    plugin_->_setPluginDataFeeder(feeder);
    EXPECT_EQ(callsSinceMark(),
              (std::vector<std::string>{"RGVitalminiDataCollector._setDataFeeder:"}));
    EXPECT_EQ(argumentsOfLastCall(), (Array{feeder->identity()}));

    // The first heart-rate call puts a mock in place; the second only stores its value there.
    for (int64_t value : {1, 0}) {
        SCOPED_TRACE(value);
        markCalls();
        plugin_->_setPluginHeartRateEnable(value);
        std::vector<std::string> expected;
        // The collector is switched over to the mock on the first call alone. Doing it again for
        // the value 0 would add a call and fail the second round.
        if (value == 1)
            expected.push_back("RGVitalminiDataCollector._setTrestaSettings:");
        expected.push_back("RGMockTrestaSettings.setPrivacySettingValue:forKey:");
        EXPECT_EQ(callsSinceMark(), expected);
        EXPECT_EQ(argumentsOfLastCall()[0], Value(value));
    }
    // One construction over both rounds: the mock is kept and reused.
    EXPECT_EQ(ledger().constructions().size(), before + 1);
}

} // namespace
