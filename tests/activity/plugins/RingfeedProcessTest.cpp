// The activity bulletin plug-in as the device runs it: svcmgr keeps the bulletin host alive with
// the built Ringfeed module, and signed test clients drive the host, the coaching library's far
// end and the home screen through the host's control service.
#include "platform/coaching/VGUIAchievementBadgeCache.h"
#include "platform/coaching/VTAchievementDefinitionLoader.h"
#include "platform/foundation/PropertyList.h"
#include "platform/notify/Notify.h"
#include "platform/pluginhost/bulletin/BulletinHostProtocol.h"
#include "platform/pluginhost/bulletin/launch/BulletinHostServiceDefinition.h"
#include "tests/platform/pluginhost/HostControlClient.h"
#include "tests/support/WaitUntil.h"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace platform::pluginhost::bulletin;
using namespace pluginhosttest;
using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;

// A string, so it stays distinct from the default Value that value() gives back when a call
// returned nothing. A comparison with kNone passes when the host answered with a nil object, not
// when the answer is missing.
const Value kNone("(null)");

// GoogleTest builds a new fixture for each TEST_F, so each test has its own device and host. The
// tests lean on this: they expect recorded calls, responses and bulletins to start out empty, and
// they index the first entry as their own.
class RingfeedProcessTest : public ::testing::Test {
protected:
    // The host is registered as a service before the device starts. The checks are fatal ones, and
    // a fatal failure in SetUp keeps GoogleTest from running the test body, so no test talks to a
    // host that was not started.
    void SetUp() override {
        ASSERT_FALSE(BulletinHostBuiltBundlePath().empty());
        ASSERT_TRUE(device_
                        .addService(BulletinHostServiceDefinition(BulletinHostBuiltHostPath(),
                                                                  BulletinHostBuiltBundlePath()))
                        .ok());
        ASSERT_TRUE(device_.start().ok());
    }

    // The first of the reply's `count` values.
    Value value(const std::string& selector, const Array& arguments = {}, size_t count = 1) {
        // `count` is how many values the selector must deliver. It goes into the call and is
        // checked again on the reply, so a selector that answers with two values needs count 2
        // even when the test looks at the first alone.
        auto reply = callHost(device_, kBulletinHostControlService, selector, arguments, count);
        EXPECT_EQ(reply.values.size(), count) << selector << ": " << reply.err;
        // The size check above does not stop the test, so an empty reply still gets here. It must
        // not be indexed; the default Value makes a caller's comparison fail instead.
        return reply.values.empty() ? Value() : reply.values[0];
    }
    // Each use is a new request to the host, so two uses can see different lists. Tests that check
    // several entries, or keep references into them, first store the result in a named Array.
    Array calls() { return value("recordedCallsWithReply:").asArray(); }
    bool logSays(const std::string& text) {
        // Polls because the log text need not be there yet when the reply arrives. The search
        // covers the service's whole log, so a text also matches if it was written earlier in the
        // same test; a repeated check needs a text of its own.
        return testsupport::waitUntil(
            [&] { return device_.serviceLog(kBulletinHostLabel).find(text) != std::string::npos; });
    }

    testsupport::Device device_;
};

// Runs the section's plain question-and-answer selectors in one host: its description, the
// settings migration, the bulletin request, the cleared date and the alert override. No coaching
// request is sent here.
TEST_F(RingfeedProcessTest, TheHostLoadsTheActivitySection) {
    // Compares the whole dictionary, so an extra or missing key fails as well as a wrong value.
    // The pushSettings of 54 is the same number the migration cases below expect after a change.
    EXPECT_EQ(value("sectionWithReply:"),
              Value(Dictionary{
                  {"identifier", "com.velbin.Ringdial"},
                  {"displayName", "Activity"},
                  {"sortDescriptors", Array{Dictionary{{"key", "date"}, {"ascending", true}}}},
                  {"parameters", Dictionary{{"showsSubtitle", true}, {"showsDateInFeed", true}}},
                  {"defaultSectionInfo", Dictionary{{"sectionID", "com.velbin.Ringdial"},
                                                    {"sectionType", int64_t(0)},
                                                    {"pushSettings", int64_t(54)},
                                                    {"version", int64_t(0)}}}}));
    EXPECT_TRUE(logSays("Default section info getting called."));

    // Has no version key and a pushSettings of 1, which differs from the migrated 54. The two
    // outcomes can therefore be told apart: changed gives version 1 and pushSettings 54, unchanged
    // gives version 0 and pushSettings 1.
    const Dictionary fresh{{"sectionID", "com.velbin.Ringdial"}, {"pushSettings", int64_t(1)}};
    struct Case {
        const char* name;
        // Empty means that no "old" entry is sent at all, which is a different input from an old
        // entry with version 0. Both must lead to a migration.
        std::optional<int64_t> oldVersion;
        bool changed;
    };
    // The boundary lies between 0 and 1: an old version of 0 migrates, while 1 and 2 leave the new
    // info as it was sent.
    for (const Case& c : {Case{"no old info", std::nullopt, true}, Case{"old version 0", 0, true},
                          Case{"old version 1", 1, false}, Case{"old version 2", 2, false}}) {
        SCOPED_TRACE(c.name);
        Dictionary arg{{"new", fresh}};
        // The old pushSettings is 7, which neither outcome expects, so an answer that carried the
        // old settings over would be caught.
        if (c.oldVersion)
            arg["old"] = Dictionary{{"version", *c.oldVersion}, {"pushSettings", int64_t(7)}};
        auto answer = value("migrateSectionInfo:withReply:", {arg}).asDictionary();
        EXPECT_EQ(answer.at("changed"), Value(c.changed));
        const auto& info = answer.at("sectionInfo").asDictionary();
        // In the unchanged cases the old info says version 1 or 2 and the answer still says 0, so
        // the version is not taken from the old info.
        EXPECT_EQ(info.at("version"), Value(int64_t(c.changed ? 1 : 0)));
        EXPECT_EQ(info.at("pushSettings"), Value(int64_t(c.changed ? 54 : 1)));
    }
    EXPECT_TRUE(logSays("Migrating data provider push settings "));

    // Nil, not an empty set, without the alerts destination.
    EXPECT_EQ(value("bulletinsWithRequestParameters:withReply:",
                    {Dictionary{{"publisherDestination", int64_t(5)}}}),
              kNone);
    // With destination 2 and nothing posted, the answer is an empty array and not nil. Later tests
    // use the same destination to see which bulletins the provider still holds.
    EXPECT_EQ(value("bulletinsWithRequestParameters:withReply:",
                    {Dictionary{{"publisherDestination", int64_t(2)}}}),
              Value(Array{}));

    // Builds a cleared bulletin dated the given number of hours after the reference date. The
    // entries share one record identifier, so they differ by date alone.
    auto cleared = [](double hour) {
        return Dictionary{{"recordID", "r"}, {"date", Date(hour * 3600)}};
    };
    // The answer is the latest date among the cleared bulletins. Hour 12 stands in the middle of
    // 10, 12, 11 so that taking the first or the last entry would give a wrong result.
    EXPECT_EQ(value("clearedInfoForBulletins:withReply:",
                    {Dictionary{{"cleared", Array{cleared(10), cleared(12), cleared(11)}}}}),
              Value(Date(12 * 3600)));
    // An empty list has no latest date, so the answer is nil and not some default date.
    EXPECT_EQ(value("clearedInfoForBulletins:withReply:", {Dictionary{{"cleared", Array{}}}}),
              kNone);
    // Its observer listens on feed 366 only.
    EXPECT_EQ(value("noteAlertBehaviorOverrides:onFeed:withReply:", {int64_t(1), int64_t(366)}),
              Value(int64_t(1)));
    EXPECT_EQ(value("noteAlertBehaviorOverrides:onFeed:withReply:", {int64_t(1), int64_t(365)}),
              Value(int64_t(0)));
}

TEST_F(RingfeedProcessTest, TheTestAidsTriggersAndTheComplicationAnswerThroughTheHost) {
    // The providers' triggers come in the order the providers are made, the test aid's last;
    // only the achievement triggers and the aid's six have usage texts.
    auto trigger = [](const char* name) { return Dictionary{{"name", name}}; };
    // The list is compared by whole dictionaries, so the three helpers also pin down which
    // triggers must have no usage text: one made by trigger() fails if the host adds an
    // englishUsage key.
    auto aid = [](const char* name) {
        return Dictionary{{"name", name}, {"englishUsage", "No parameters."}};
    };
    auto achievement = [](const char* name) {
        return Dictionary{
            {"name", name},
            {"englishUsage",
             "Pass the same arguments as the health tool's add-achievement command "
             "(\"activityType\", \"value\", \"date\" as yyyy-MM-dd HH:mm:ss), plus \"type\" "
             "for the achievement type."}};
    };
    EXPECT_EQ(
        value("uiTriggersWithReply:"),
        Value(Array{trigger("com.velbin.Ringlore.Trigger.WeeklyGoal"),
                    trigger("com.velbin.Ringlore.Trigger.FirstPeekcard"),
                    achievement("com.velbin.Ringlore.Trigger.Achievement"),
                    achievement("com.velbin.Ringlore.Trigger.NewAchievementAvailable"),
                    trigger("com.velbin.Ringlore.Trigger.AlmostThere"),
                    trigger("com.velbin.Ringlore.Trigger.EveningUpdate"),
                    trigger("com.velbin.Ringlore.Trigger.MorningUpdate"),
                    trigger("com.velbin.Ringlore.Trigger.DailyGoalCompletion"),
                    aid("com.velbin.Ringlore.Friend.Workout"),
                    aid("com.velbin.Ringlore.Friend.Achievement"),
                    aid("com.velbin.Ringlore.Friend.GoalCompletion"),
                    aid("com.velbin.Ringlore.Friend.Batch"),
                    aid("com.velbin.Ringlore.Trigger.HeartRateStationaryDiscordance"),
                    aid("com.velbin.Ringlore.Trigger.HeartRateStationaryDiscordanceWithData")}));
    // The trigger's usage text says it takes no parameters. An unexpected key must not turn the
    // request into a failure.
    EXPECT_EQ(value("requestUITrigger:parameters:withReply:",
                    {"com.velbin.Ringlore.Friend.Batch", Dictionary{{"junk", int64_t(1)}}}),
              Value(Dictionary{{"ok", true}}));

    // The answer is handed over on the host's main queue: one nobody drained would never come.
    for (bool active : {true, false}) {
        SCOPED_TRACE(active);
        ASSERT_EQ(
            value("setComplicationActive:forBundleID:withReply:", {active, "com.velbin.Ringdial"}),
            kNone);
        // This selector answers with two values. The dictionary is the first; the second must
        // arrive but its content is not compared.
        EXPECT_EQ(value("fetchWellnessComplicationWithReply:", {}, 2),
                  Value(Dictionary{{"success", true}, {"active", active}}));
        // The two passes wait for different texts, so the ON line left by the first pass cannot
        // satisfy the check in the second.
        EXPECT_TRUE(logSays(std::string("Wellness complication is ") + (active ? "ON" : "OFF")));
    }
}

TEST_F(RingfeedProcessTest, CoachingRequestsForUnknownSubmanagersAreDropped) {
    // Both requests carry the same userInfo, with a string where GoalTypes is an array in the
    // progress test. They differ in the submanager, so the different outcomes come from the
    // identifier.
    auto coachingRequest = [](const char* submanager, const char* uuid) {
        return Dictionary{{"submanagerIdentifier", submanager},
                          {"uuid", uuid},
                          {"userInfo", Dictionary{{"GoalTypes", "junk"}}}};
    };
    // The achievement request carries no achievement: it fails as a missing badge does, and
    // this install is not an internal one, so nothing is posted.
    ASSERT_EQ(value("showCoachingAlertRequests:withReply:",
                    {Value(Array{coachingRequest("RGNobodysCoachingManager",
                                                 "6F1C2A40-0000-4000-8000-000000000001"),
                                 coachingRequest("RGAchievementCoachingManager",
                                                 "6F1C2A40-0000-4000-8000-000000000002")})}),
              kNone);
    EXPECT_TRUE(logSays("Received request to show coaching alert requests"));
    // The call is answered before the requests have necessarily been dealt with, so the test waits
    // for a response and then reads the list again for its checks.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !value("coachingResponsesWithReply:").asArray().empty(); }));
    const Array responses = value("coachingResponsesWithReply:").asArray();
    // Two requests went in and one response came out. An unknown submanager gets no response at
    // all, not a failed one; the failed response belongs to the second request.
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].asDictionary().at("uuid"),
              Value("6F1C2A40-0000-4000-8000-000000000002"));
    EXPECT_EQ(responses[0].asDictionary().at("failed"), Value(true));
    // Besides showing that the failed request posted nothing, this sets the starting point for the
    // next step, where the first recorded call is taken to be the definition alert.
    EXPECT_EQ(calls(), Array{});

    // This alert is asked for by identifier and not through a coaching request, so it is followed
    // through the recorded calls and not through the responses.
    ASSERT_EQ(value("showAchievementDefinitionAlertForIdentifier:withReply:", {"Challenge"}),
              kNone);
    EXPECT_TRUE(logSays("Alerting achievement definition with subsectionProvider: "));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !calls().empty(); }));
    const Array after = calls();
    const Dictionary& add = after[0].asDictionary();
    EXPECT_EQ(add.at("call"), Value("add"));
    EXPECT_EQ(add.at("request").asDictionary().at("title"), Value("Activity Challenge"));
    EXPECT_EQ(add.at("request").asDictionary().at("sectionSubtype"), Value(int64_t(2)));
}

// Follows one request that turns into two bulletins under one record identifier, then clears just
// one of them to see what becomes of the other on each side.
TEST_F(RingfeedProcessTest, ATypeTwoFirstPeekcardPostsTwoBulletinsTheHostWithdrawsTogether) {
    const std::string uuid = "6F1C2A40-0000-4000-8000-000000000004";
    const Dictionary achievement{{"definitionIdentifier", "Streak"},
                                 {"completedDate", Date(1)},
                                 {"value", 7.0},
                                 {"workoutActivityType", int64_t(0)}};
    ASSERT_EQ(value("showCoachingAlertRequests:withReply:",
                    {Value(Array{Dictionary{
                        {"submanagerIdentifier", "RGFirstPeekcardCoachingManager"},
                        {"uuid", uuid},
                        {"userInfo",
                         Dictionary{{"FirstPeekcardType", int64_t(2)},
                                    {"AchievementData", achievement},
                                    {"WeeklySummaryInfo", Dictionary{{"MostRecentGoal", 410.0}}},
                                    {"WeeklySummaryRecommendedGoal", 450.0}}}}})}),
              kNone);
    // Waits for exactly two calls. Waiting for a non-empty list could let the test go on after the
    // first post and index a second entry that is not there yet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls().size() == 2; }));
    const Array posted = calls();
    std::vector<int64_t> types;
    for (const Value& call : posted) {
        const Dictionary& bulletin = call.asDictionary().at("request").asDictionary();
        EXPECT_EQ(bulletin.at("recordID"), Value(uuid));
        EXPECT_EQ(bulletin.at("sectionSubtype"), Value(int64_t(5)));
        types.push_back(bulletin.at("context").asDictionary().at("FirstPeekcardType").asInt());
    }
    // The request's type 2 does not appear in either bulletin: it is split into type 1, posted
    // first, and type 0, posted second. The order is part of the check.
    EXPECT_EQ(types, (std::vector<int64_t>{1, 0}));
    const Value standing = value("standingBulletinsWithReply:");
    EXPECT_EQ(standing.asArray().size(), 2u);

    // The posted bulletin is handed back as the cleared one, and just the first of the two. The
    // reference points into `posted`, which has to stay alive while it is used.
    const Dictionary& first = posted[0].asDictionary().at("request").asDictionary();
    value("clearedInfoForBulletins:withReply:", {Dictionary{{"cleared", Array{first}}}});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !value("coachingResponsesWithReply:").asArray().empty(); }));
    EXPECT_EQ(value("coachingResponsesWithReply:").asArray()[0].asDictionary().at("uuid"),
              Value(uuid));
    // One withdrawal by the record identifier took both down; the provider still holds one.
    EXPECT_EQ(calls().back().asDictionary().at("call"), Value("withdraw"));
    EXPECT_EQ(value("standingBulletinsWithReply:"), Value(Array{}));
    EXPECT_EQ(value("bulletinsWithRequestParameters:withReply:",
                    {Dictionary{{"publisherDestination", int64_t(2)}}})
                  .asArray()
                  .size(),
              1u);
}

// Takes a single request through its full course: the bulletin is posted, the user's clearing is
// reported, the response names the request, and the host is told to withdraw.
TEST_F(RingfeedProcessTest, AProgressRequestPostsOneBulletinAndClearingItReturnsTheResponse) {
    const std::string uuid = "6F1C2A40-0000-4000-8000-000000000003";
    ASSERT_EQ(value("showCoachingAlertRequests:withReply:",
                    {Value(Array{
                        Dictionary{{"submanagerIdentifier", "RGDailyGoalProgressCoachingManager"},
                                   {"uuid", uuid},
                                   {"userInfo", Dictionary{{"GoalTypes", Array{int64_t(1)}}}}}})}),
              kNone);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !calls().empty(); }));
    const Array posted = calls();
    ASSERT_EQ(posted.size(), 1u);
    const Dictionary& add = posted[0].asDictionary();
    EXPECT_EQ(add.at("call"), Value("add"));
    const Dictionary& bulletin = add.at("request").asDictionary();
    EXPECT_EQ(bulletin.at("recordID"), Value(uuid));
    EXPECT_EQ(bulletin.at("sectionSubtype"), Value(int64_t(4)));
    EXPECT_EQ(bulletin.at("subtitle"), Value(""));
    const Dictionary& context = bulletin.at("context").asDictionary();
    EXPECT_EQ(context.at("GoalTypes"), Value(Array{int64_t(1)}));
    // The texts and graph are checked for presence alone; their contents are left open here.
    EXPECT_TRUE(context.contains("LowerText"));
    EXPECT_TRUE(context.contains("GraphData"));

    // A cleared entry needs no more than the record identifier and the date. With a single entry
    // its date is also the latest, so the reply must equal the date the bulletin was posted with.
    EXPECT_EQ(value("clearedInfoForBulletins:withReply:",
                    {Dictionary{{"cleared", Array{Dictionary{{"recordID", uuid},
                                                             {"date", bulletin.at("date")}}}}}}),
              Value(bulletin.at("date")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !value("coachingResponsesWithReply:").asArray().empty(); }));
    const Array responses = value("coachingResponsesWithReply:").asArray();
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].asDictionary().at("uuid"), Value(uuid));
    // False marks a request that was shown and then cleared, in contrast to the achievement
    // request without an achievement, which is answered with true.
    EXPECT_EQ(responses[0].asDictionary().at("failed"), Value(false));
    EXPECT_EQ(calls().back().asDictionary().at("call"), Value("withdraw"));
}

TEST_F(RingfeedProcessTest, TheWeeklyGoalNotificationPostsTheDemoSummaryWithoutAResponse) {
    // Posted once the plug-in's registration has reached the hub.
    ASSERT_TRUE(testsupport::waitUntil([] {
        const auto names = platform::notify::registeredNames();
        return std::find(names.begin(), names.end(), "ShowWeeklyGoalBulletinNotification") !=
               names.end();
    }));
    // A notification is not kept for processes that register later. Posted too early it would be
    // lost, and the wait below would run out without a bulletin.
    ASSERT_EQ(::notify_post("ShowWeeklyGoalBulletinNotification"), NOTIFY_STATUS_OK);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !calls().empty(); }));
    const Array posted = calls();
    ASSERT_EQ(posted.size(), 1u);
    const Dictionary& bulletin = posted[0].asDictionary().at("request").asDictionary();
    const Dictionary& context = bulletin.at("context").asDictionary();
    // The expected numbers belong to the demo summary: the notification carries no data, so the
    // type, the goal of 300 and the 32089 steps all come from the plug-in's side.
    EXPECT_EQ(context.at("FirstPeekcardType"), Value(int64_t(0)));
    EXPECT_EQ(context.at("WeeklySummaryRecommendedGoal"), Value(300.0));
    EXPECT_EQ(context.at("WeeklySummaryInfo").asDictionary().at("TotalSteps"),
              Value(int64_t(32089)));
    // No coaching request stands behind this bulletin, so clearing it removes it from the
    // provider's list but leaves no request to answer: the response list stays empty.
    value("clearedInfoForBulletins:withReply:", {Dictionary{{"cleared", Array{bulletin}}}});
    EXPECT_EQ(value("bulletinsWithRequestParameters:withReply:",
                    {Dictionary{{"publisherDestination", int64_t(2)}}}),
              Value(Array{}));
    EXPECT_EQ(value("coachingResponsesWithReply:"), Value(Array{}));
}

// Two achievements are posted, one is cleared by hand and the other is left for the timer, so both
// ways of ending a request are seen side by side.
TEST_F(RingfeedProcessTest, TheAchievementTimerOnTheHostsClockWithdrawsWhatWasNotCleared) {
    // Badges and definitions are put into the device's file tree before any request is sent,
    // because an achievement request whose badge is missing fails instead of posting.
    for (const char* id : {"Streak", "Week"}) {
        const std::string badge = device_.root() + kVGUIBadgeModelsDevicePath + "/" + id + ".badge";
        std::filesystem::create_directories(std::filesystem::path(badge).parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before the host can look for it.
        std::ofstream(badge) << "badge";
    }
    const std::string definitions = device_.root() + kVTAchievementDefinitionsDevicePath;
    std::filesystem::create_directories(std::filesystem::path(definitions).parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(
                    definitions,
                    Dictionary{{"Streak", Dictionary{{"localizedTitle", "Move Streak"}}},
                               {"Week", Dictionary{{"localizedTitle", "Perfect Week"}}}},
                    platform::PropertyListFormat::Binary)
                    .ok());
    auto request = [](const char* id, const char* uuid) {
        return Dictionary{
            {"submanagerIdentifier", "RGAchievementCoachingManager"},
            {"uuid", uuid},
            {"userInfo",
             Dictionary{{"AchievementData", Dictionary{{"definitionIdentifier", id},
                                                       {"completedDate", Date(1)},
                                                       {"value", 1.0},
                                                       {"workoutActivityType", int64_t(0)}}}}}};
    };
    const std::string first = "6F1C2A40-0000-4000-8000-000000000005";
    const std::string second = "6F1C2A40-0000-4000-8000-000000000006";
    ASSERT_EQ(
        value("showCoachingAlertRequests:withReply:",
              {Value(Array{request("Streak", first.c_str()), request("Week", second.c_str())})}),
        kNone);
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls().size() == 2; }));
    std::vector<std::string> messages;
    for (const Value& call : calls())
        messages.push_back(
            call.asDictionary().at("request").asDictionary().at("message").asString());
    // The messages are the localized titles from the definitions file written above, in the order
    // of the requests: "Streak" becomes "Move Streak" and "Week" becomes "Perfect Week".
    EXPECT_EQ(messages, (std::vector<std::string>{"Move Streak", "Perfect Week"}));

    value("clearedInfoForBulletins:withReply:",
          {Dictionary{{"cleared", Array{Dictionary{{"recordID", first}, {"date", Date(2)}}}}}});
    // The first response has to be in before the clock moves. That fixes the order the later
    // checks rely on: the cleared request at index 0, the timed-out one at index 1.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !value("coachingResponsesWithReply:").asArray().empty(); }));
    EXPECT_EQ(value("coachingResponsesWithReply:").asArray()[0].asDictionary().at("uuid"),
              Value(first));
    // One timer for both, due by the start of tomorrow at the latest.
    EXPECT_EQ(value("advanceClockBy:withReply:", {86400.0}), Value(int64_t(1)));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return value("coachingResponsesWithReply:").asArray().size() == 2; }));
    EXPECT_EQ(value("coachingResponsesWithReply:").asArray()[1].asDictionary().at("uuid"),
              Value(second));
    // Two posts and one withdrawal make three calls. Clearing the first achievement recorded no
    // withdrawal of its own, so the third call is the timer's and names the second request.
    const Array after = calls();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].asDictionary().at("call"), Value("withdraw"));
    EXPECT_EQ(after[2].asDictionary().at("recordID"), Value(second));
}

// Testers and the health tools find these names in the built module itself.
TEST(RingfeedModuleTest, TheModuleExportsTheAchievementNames) {
    // Loads the module into the test process itself, without a device or host. RTLD_LOCAL keeps
    // its symbols out of the global scope, so they are looked up through this handle.
    void* module = ::dlopen(BulletinHostBuiltBundlePath().c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    struct Case {
        const char* symbol;
        // The text the exported variable points to. For the two triggers it differs from the
        // symbol's name; for the two demo notifications it is the same.
        const char* value;
    };
    for (const Case& c : {Case{"RGAlertProviderUITriggerNameNewAchievementAvailable",
                               "com.velbin.Ringlore.Trigger.NewAchievementAvailable"},
                          Case{"RGAlertProviderUITriggerNameAchievement",
                               "com.velbin.Ringlore.Trigger.Achievement"},
                          Case{"RGAlertProviderShowDemoAchievementNotification",
                               "RGAlertProviderShowDemoAchievementNotification"},
                          Case{"RGAlertProviderShowDemoAchievementNotification2",
                               "RGAlertProviderShowDemoAchievementNotification2"}}) {
        SCOPED_TRACE(c.symbol);
        // dlsym returns the address of the exported variable, and that variable is itself a
        // pointer to the text. Hence the pointer to a pointer and the one dereference below; the
        // text lives in the module, so it is compared before dlclose.
        auto* name = static_cast<const char* const*>(::dlsym(module, c.symbol));
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(*name, c.value);
    }
    ::dlclose(module);
}

} // namespace
