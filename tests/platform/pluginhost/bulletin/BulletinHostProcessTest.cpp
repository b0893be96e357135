// The bulletin host on a device: svcmgr starts it with a dummy data provider that publishes from
// its own queue, as the activity plug-in does; signed test clients make the host call it, inject
// the host's side and read back what it published.
#include "platform/pluginhost/bulletin/BulletinHostProtocol.h"
#include "platform/pluginhost/bulletin/launch/BulletinHostServiceDefinition.h"
#include "tests/platform/pluginhost/HostControlClient.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::pluginhost::bulletin;
using namespace pluginhosttest;
using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;

const Value kNone("(null)");
const Dictionary kOnHostThread{{"onHostThread", true}};

Dictionary request(const std::string& publisherID, const std::string& recordID,
                   const std::string& title = "") {
    return {{"publisherBulletinID", publisherID}, {"recordID", recordID}, {"title", title}};
}

// The request as the host records it: every field, the provider's context stamp added.
Dictionary recorded(Dictionary fields) {
    Dictionary d{{"sectionID", ""},         {"sectionSubtype", int64_t(0)},
                 {"date", Date()},          {"publisherBulletinID", ""},
                 {"recordID", ""},          {"title", ""},
                 {"subtitle", ""},          {"message", ""},
                 {"context", kOnHostThread}};
    for (auto& [key, value] : fields)
        d[key] = value;
    return d;
}

Dictionary added(Dictionary fields, bool final = true) {
    return {{"call", "add"}, {"request", recorded(std::move(fields))}, {"final", final}};
}
Dictionary modified(Dictionary fields) {
    return {{"call", "modify"}, {"request", recorded(std::move(fields))}};
}
Dictionary withdrawn(const std::string& recordID) {
    return {{"call", "withdraw"}, {"recordID", recordID}};
}

class BulletinHostProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_
                        .addService(BulletinHostServiceDefinition(BulletinHostBuiltHostPath(),
                                                                  DUMMY_BULLETIN_PROVIDER,
                                                                  "DummyBulletinProvider"))
                        .ok());
        ASSERT_TRUE(device_.start().ok());
    }

    ControlReply call(const std::string& selector, const Array& arguments,
                      Caller caller = Caller::Entitled) {
        return callHost(device_, kBulletinHostControlService, selector, arguments, 1, caller);
    }
    Value value(const std::string& selector, const Array& arguments = {}) {
        auto reply = call(selector, arguments);
        EXPECT_EQ(reply.values.size(), 1u) << selector << ": " << reply.err;
        return reply.values.empty() ? Value() : reply.values[0];
    }
    // Has the provider run the steps, from inside the host's action-response call.
    void script(const Array& steps) {
        ASSERT_EQ(
            value("handleBulletinActionResponse:withReply:",
                  {Dictionary{{"actionID", "test"}, {"context", Dictionary{{"script", steps}}}}}),
            kNone);
    }
    Array calls() { return value("recordedCallsWithReply:").asArray(); }
    Array standing() { return value("standingBulletinsWithReply:").asArray(); }

    testsupport::Device device_;
};

TEST_F(BulletinHostProcessTest, TheHostAsksForItsSectionFromItsOwnThread) {
    EXPECT_EQ(value("sectionWithReply:"),
              Value(Dictionary{
                  {"identifier", "com.velbin.test.dummyfeed"},
                  {"displayName", "Dummy feed"},
                  {"sortDescriptors", Array{Dictionary{{"key", "date"}, {"ascending", true}}}},
                  {"parameters", Dictionary{{"showsSubtitle", true}, {"showsDateInFeed", true}}},
                  {"defaultSectionInfo", Dictionary{{"sectionID", "com.velbin.test.dummyfeed"},
                                                    {"sectionType", int64_t(0)},
                                                    {"pushSettings", int64_t(54)},
                                                    {"version", int64_t(0)}}}}));

    // An absent old section info reaches the provider as none, not as a default one.
    const Dictionary fresh{{"sectionID", "s"}, {"pushSettings", int64_t(1)}};
    struct Case {
        const char* name;
        std::optional<int64_t> oldVersion;
        bool changed;
    };
    for (const Case& c : {Case{"no old info", std::nullopt, true}, Case{"old version 0", 0, true},
                          Case{"old version 1", 1, false}}) {
        SCOPED_TRACE(c.name);
        Dictionary arg{{"new", fresh}};
        if (c.oldVersion)
            arg["old"] = Dictionary{{"version", *c.oldVersion}};
        auto answer = value("migrateSectionInfo:withReply:", {arg}).asDictionary();
        EXPECT_EQ(answer.at("changed"), Value(c.changed));
        EXPECT_EQ(answer.at("sectionInfo").asDictionary().at("version"),
                  Value(int64_t(c.changed ? 1 : 0)));
    }

    const Date ten(10 * 3600), eleven(11 * 3600), twelve(12 * 3600);
    auto cleared = [](Date d) { return Dictionary{{"recordID", "r"}, {"date", d}}; };
    EXPECT_EQ(
        value("clearedInfoForBulletins:withReply:",
              {Dictionary{{"cleared", Array{cleared(ten), cleared(twelve), cleared(eleven)}}}}),
        Value(twelve));
    EXPECT_EQ(value("clearedInfoForBulletins:withReply:", {Dictionary{{"cleared", Array{}}}}),
              kNone);
}

TEST_F(BulletinHostProcessTest, PublishingIsRecordedInOrderAndAWithdrawalTakesTheWholeRecord) {
    const Dictionary first{{"sectionID", "com.velbin.test.dummyfeed"},
                           {"sectionSubtype", int64_t(4)},
                           {"date", Date(1000)},
                           {"expirationDate", Date(90000)},
                           {"publisherBulletinID", "p1"},
                           {"recordID", "r1"},
                           {"title", "Move"},
                           {"subtitle", "Activity"},
                           {"message", ""}};
    Dictionary changed = first;
    changed["title"] = "Move more";
    const Dictionary second = request("p2", "r1", "same record");
    const Dictionary other = request("p3", "r2", "other record");
    script({Dictionary{{"op", "add"}, {"request", first}, {"final", true}},
            Dictionary{{"op", "add"}, {"request", second}, {"final", false}},
            Dictionary{{"op", "modify"}, {"request", changed}},
            Dictionary{{"op", "add"}, {"request", other}}});
    EXPECT_EQ(standing(), (Array{recorded(changed), recorded(second), recorded(other)}));

    script({Dictionary{{"op", "withdraw"}, {"recordID", "r1"}}});
    EXPECT_EQ(calls(), (Array{added(first), added(second, false), modified(changed), added(other),
                              withdrawn("r1")}));
    EXPECT_EQ(standing(), Array{recorded(other)});
}

TEST_F(BulletinHostProcessTest, AProviderMayPublishFromInsideTheHostsCalls) {
    // With bit 0x2 the dummy publishes while it holds its own queue; without it, none.
    EXPECT_EQ(value("bulletinsWithRequestParameters:withReply:",
                    {Dictionary{{"publisherDestination", int64_t(1)}}}),
              kNone);
    EXPECT_EQ(calls(), Array{});
    const Dictionary inside = request("inside", "inside");
    EXPECT_EQ(value("bulletinsWithRequestParameters:withReply:",
                    {Dictionary{{"publisherDestination", int64_t(3)}}}),
              Value(Array{}));
    EXPECT_EQ(calls(), Array{added(inside, false)});

    // An invalidation, sent from inside the provider's queue, is answered by a refetch later
    // on the host's thread; done inside the call, it would wait on the provider's own queue.
    const Dictionary kept = request("p1", "r1");
    script({Dictionary{{"op", "add"}, {"request", kept}}, Dictionary{{"op", "invalidate"}}});
    EXPECT_EQ(calls(), (Array{added(inside, false), added(kept), Dictionary{{"call", "invalidate"}},
                              added(inside, false),
                              Dictionary{{"call", "refetch"}, {"count", int64_t(1)}}}));
    EXPECT_EQ(standing(), Array{recorded(kept)});
}

TEST_F(BulletinHostProcessTest, SuppressionAndOverridesReachThePlugin) {
    const Dictionary shown = request("p1", "r1", "before");
    Dictionary update = shown;
    update["title"] = "after";
    const Array modifyUnlessSuppressed{
        Dictionary{{"op", "modifyUnlessSuppressed"}, {"request", update}}};
    script({Dictionary{{"op", "add"}, {"request", shown}}});
    for (bool suppressed : {true, false}) {
        SCOPED_TRACE(suppressed ? "on screen" : "off screen");
        ASSERT_EQ(value("setModifiesSuppressed:forRecordID:withReply:", {suppressed, "r1"}), kNone);
        script(modifyUnlessSuppressed);
    }
    EXPECT_EQ(calls(), (Array{added(shown), modified(update)}));

    // The dummy's observer is on feed 366: it tells of each change by a bulletin.
    EXPECT_EQ(value("noteAlertBehaviorOverrides:onFeed:withReply:", {int64_t(1), int64_t(365)}),
              Value(int64_t(0)));
    EXPECT_EQ(value("noteAlertBehaviorOverrides:onFeed:withReply:", {int64_t(2), int64_t(366)}),
              Value(int64_t(1)));
    const Array after = calls();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2], Value(added(request("overrides 2", "overrides 2", "overrides 2"))));
}

TEST_F(BulletinHostProcessTest, UITriggersAreListedAndRequestsReachTheProvider) {
    EXPECT_EQ(value("uiTriggersWithReply:"),
              Value(Array{Dictionary{{"name", "com.velbin.test.dummyfeed.Post"},
                                     {"englishUsage", "No parameters."}},
                          Dictionary{{"name", "com.velbin.test.dummyfeed.Refuse"}}}));
    struct Case {
        const char* trigger;
        Dictionary answer;
    };
    const Case cases[] = {
        {"com.velbin.test.dummyfeed.Post", {{"ok", true}}},
        {"com.velbin.test.dummyfeed.Refuse",
         {{"ok", false}, {"message", "Unsupported trigger name"}}},
        {"com.velbin.test.nobody",
         {{"ok", false}, {"message", "No provider for com.velbin.test.nobody"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        EXPECT_EQ(value("requestUITrigger:parameters:withReply:",
                        {c.trigger, Dictionary{{"name", "Robin"}}}),
                  Value(c.answer));
    }
    // Without a name the plug-in asks the library's address book, which the host scripts.
    ASSERT_EQ(value("scriptCoachingLibrary:withReply:", {Dictionary{{"firstName", "Sam"}}}), kNone);
    EXPECT_EQ(value("requestUITrigger:parameters:withReply:",
                    {"com.velbin.test.dummyfeed.Post", Dictionary{}}),
              Value(Dictionary{{"ok", true}}));
    EXPECT_EQ(calls(), (Array{added(request("Robin", "Robin", "Robin")),
                              added(request("Sam", "Sam", "Sam"))}));
}

TEST_F(BulletinHostProcessTest, TheComplicationAnswerFollowsTheFixture) {
    auto published = [&](const char* title) {
        return testsupport::waitUntil([&] {
            for (const auto& c : calls())
                if (c.asDictionary().at("request").asDictionary().at("title") == Value(title))
                    return true;
            return false;
        });
    };
    const Array ask{Dictionary{{"op", "complication"}}};
    script(ask);
    EXPECT_TRUE(published("complication OFF"));
    ASSERT_EQ(value("setComplicationActive:forBundleID:withReply:", {true, "com.velbin.Ringdial"}),
              kNone);
    script(ask);
    EXPECT_TRUE(published("complication ON"));
}

TEST_F(BulletinHostProcessTest,
       CoachingRequestsArriveFromTheLibraryAndResponsesCompleteAsScripted) {
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& c : calls())
            out.push_back(c.asDictionary().at("request").asDictionary().at("title").asString());
        return out;
    };
    auto waitForTitles = [&](size_t n) {
        return testsupport::waitUntil([&] { return titles().size() >= n; });
    };
    const std::string first = "6F1C2A40-0000-4000-8000-000000000001";
    const std::string second = "6F1C2A40-0000-4000-8000-000000000002";
    auto coachingRequest = [](const char* submanager, const std::string& uuid) {
        return Dictionary{{"submanagerIdentifier", submanager},
                          {"uuid", uuid},
                          {"userInfo", Dictionary{{"GoalTypes", Array{int64_t(1)}}}}};
    };
    ASSERT_EQ(value("showCoachingAlertRequests:withReply:",
                    {Value(Array{coachingRequest("RGDailyGoalProgressCoachingManager", first)})}),
              kNone);
    ASSERT_TRUE(waitForTitles(2));
    const Array published = calls();
    EXPECT_EQ(published[0].asDictionary().at("request").asDictionary().at("recordID"),
              Value(first));
    EXPECT_EQ(published[0].asDictionary().at("request").asDictionary().at("context"),
              Value(Dictionary{{"onLibraryQueue", true}}));
    EXPECT_EQ(published[1].asDictionary().at("request").asDictionary().at("title"),
              Value("response delivered"));

    ASSERT_EQ(
        value("scriptCoachingResponses:withReply:", {Dictionary{{"failWithCode", int64_t(7)}}}),
        kNone);
    ASSERT_EQ(value("showCoachingAlertRequests:withReply:",
                    {Value(Array{coachingRequest("RGAchievementCoachingManager", second)})}),
              kNone);
    ASSERT_TRUE(waitForTitles(4));
    EXPECT_EQ(titles()[3], "response refused 7");

    const Array responses = value("coachingResponsesWithReply:").asArray();
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[1].asDictionary().at("uuid"), Value(second));
    EXPECT_EQ(responses[1].asDictionary().at("userInfo"),
              Value(Dictionary{{"GoalTypes", Array{int64_t(1)}}}));

    // A list with one request that does not decode delivers none of it.
    EXPECT_NE(errorIn(value("showCoachingAlertRequests:withReply:",
                            {Value(Array{coachingRequest("RGAchievementCoachingManager", first),
                                         Dictionary{{"uuid", "not a uuid"}}})})),
              "");
    ASSERT_EQ(value("showAchievementDefinitionAlertForIdentifier:withReply:", {"Challenge1"}),
              kNone);
    ASSERT_TRUE(waitForTitles(5));
    EXPECT_EQ(titles().size(), 5u);
    EXPECT_EQ(titles()[4], "definition Challenge1");

    ASSERT_EQ(value("setComplicationActive:forBundleID:withReply:", {true, "com.velbin.Ringdial"}),
              kNone);
    auto full = callHost(device_, kBulletinHostControlService,
                         "fetchWellnessComplicationWithReply:", {}, 2);
    ASSERT_EQ(full.values.size(), 2u) << full.err;
    EXPECT_EQ(full.values[0], Value(Dictionary{{"success", true}, {"active", true}}));
}

TEST_F(BulletinHostProcessTest, ThePluginsTimersCountOnTheHostsManualClock) {
    auto timer = [](double seconds, const char* title) {
        return Dictionary{{"op", "timer"}, {"seconds", seconds}, {"title", title}};
    };
    auto advance = [&](double seconds) { return value("advanceClockBy:withReply:", {seconds}); };
    auto timedOut = [](const char* title) {
        return Value(added(Dictionary{{"title", std::string("timeout ") + title},
                                      {"recordID", std::string("timeout ") + title},
                                      {"publisherBulletinID", std::string("timeout ") + title},
                                      {"context", Dictionary{}}}));
    };
    script({timer(1800, "first")});
    EXPECT_EQ(advance(1799), Value(int64_t(0)));
    EXPECT_EQ(calls(), Array{});
    EXPECT_EQ(advance(1), Value(int64_t(1)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls().size() == 1; }));
    EXPECT_EQ(calls()[0], timedOut("first"));

    // Cancelled, it never comes; rescheduled, it counts from the new start.
    script({timer(600, "cancelled"), Dictionary{{"op", "cancelTimer"}}});
    EXPECT_EQ(advance(3600), Value(int64_t(0)));
    script({timer(600, "second")});
    EXPECT_EQ(advance(300), Value(int64_t(0)));
    script({timer(600, "second")});
    EXPECT_EQ(advance(599), Value(int64_t(0)));
    EXPECT_EQ(advance(1), Value(int64_t(1)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls().size() == 2; }));
    EXPECT_EQ(calls()[1], timedOut("second"));
}

TEST_F(BulletinHostProcessTest, ARequestOfTheWrongTypeOrFromAnUnentitledCallerChangesNothing) {
    const Array invalidate{
        Dictionary{{"context", Dictionary{{"script", Array{Dictionary{{"op", "invalidate"}}}}}}}};
    struct Case {
        const char* name;
        std::string selector;
        Array arguments;
        Caller caller;
        std::string refusal;
    };
    const Case cases[] = {
        {"a string for the response",
         "handleBulletinActionResponse:withReply:",
         {"add"},
         Caller::Entitled,
         "not of the declared type"},
        {"a string for the feed",
         "noteAlertBehaviorOverrides:onFeed:withReply:",
         {int64_t(1), "366"},
         Caller::Entitled,
         "not of the declared type"},
        {"no entitlement to script", "handleBulletinActionResponse:withReply:", invalidate,
         Caller::NotEntitled, "not entitled"},
        {"no entitlement to read",
         "recordedCallsWithReply:",
         {},
         Caller::NotEntitled,
         "not entitled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = call(c.selector, c.arguments, c.caller);
        const std::string said =
            reply.values.empty() ? reply.err : errorIn(reply.values[0]) + reply.err;
        EXPECT_NE(said.find(c.refusal), std::string::npos) << reply.out << reply.err;
    }
    EXPECT_EQ(calls(), Array{});
}

TEST(BulletinHostLoadTest, AMissingEntryPointEndsTheHost) {
    testsupport::Device device;
    ASSERT_TRUE(device.start().ok());
    auto run = device.run(BulletinHostBuiltHostPath(), {DUMMY_BULLETIN_PROVIDER, "NoSuchProvider"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE((run.out + run.err).find("NoSuchProviderCreate"), std::string::npos) << run.err;
}

} // namespace
