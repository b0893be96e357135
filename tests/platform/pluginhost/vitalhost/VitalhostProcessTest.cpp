// The health-daemon host on a device: svcmgr starts it with a dummy plug-in that wires a few
// recording fakes; signed test clients make the daemon call it, script the daemon's side and
// read back the constructions and calls the fakes recorded.
#include "platform/foundation/DevicePath.h"
#include "platform/health/VTHealthStore.h"
#include "platform/pluginhost/vitalhost/VitalhostProtocol.h"
#include "platform/pluginhost/vitalhost/launch/VitalhostServiceDefinition.h"
#include "tests/platform/pluginhost/HostControlClient.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::pluginhost::vitalhost;
using namespace pluginhosttest;
using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;

const Value kNone("(null)");

Value host(const char* role) {
    return Dictionary{{"host", role}};
}
Value object(int64_t n) {
    return Dictionary{{"object", n}};
}
Dictionary construction(int64_t n, const char* className, Array arguments) {
    return {{"number", n}, {"class", className}, {"arguments", std::move(arguments)}};
}
Dictionary call(Value receiver, const char* selector, Array arguments = {}) {
    return {{"receiver", std::move(receiver)}, {"selector", selector}, {"arguments", arguments}};
}

class VitalhostProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_
                        .addService(VitalhostServiceDefinition(
                            VitalhostBuiltHostPath(), DUMMY_HEALTH_PLUGIN, "DummyHealthPlugin"))
                        .ok());
        ASSERT_TRUE(device_.start().ok());
    }

    ControlReply control(const std::string& selector, const Array& arguments = {},
                         Caller caller = Caller::Entitled) {
        return callHost(device_, kVitalhostControlService, selector, arguments, 1, caller);
    }
    Value value(const std::string& selector, const Array& arguments = {}) {
        auto reply = control(selector, arguments);
        EXPECT_EQ(reply.values.size(), 1u) << selector << ": " << reply.err;
        return reply.values.empty() ? Value() : reply.values[0];
    }
    Array calls() { return value("callsWithReply:").asArray(); }

    testsupport::Device device_;
};

TEST_F(VitalhostProcessTest, ThePluginIsMadeWithTheDaemonAndItsWiringReadsBack) {
    EXPECT_EQ(
        value("constructionsWithReply:"),
        Value(Array{
            construction(1, "DummySettings", {host("vitalhost")}),
            construction(2, "DummyCollector", {host("profile"), object(1)}),
            construction(3, "DummyNotifier",
                         {host("currentActivitySummaryHelper"), host("backgroundTaskScheduler")}),
        }));
    const Array wiring{call(host("vitalhost"), "setAlertSuppressionService:", {object(3)}),
                       call(host("vitalhost"), "registerForDaemonReady:")};
    EXPECT_EQ(calls(), wiring);
    EXPECT_EQ(value("pluginIdentifierWithReply:"), Value("com.velbin.test.DummyHealthPlugin"));

    // The daemon's calls reach the plug-in and what it forwards is recorded in order.
    EXPECT_EQ(value("daemonDidReceiveNotification:withReply:", {"taken"}), Value(true));
    EXPECT_EQ(value("daemonDidReceiveNotification:withReply:", {"other"}), Value(false));
    Array expected = wiring;
    for (const char* name : {"taken", "other"})
        for (int64_t receiver : {1, 2})
            expected.push_back(call(object(receiver), "daemonDidReceiveNotification:", {name}));
    EXPECT_EQ(calls(), expected);

    // Collectors are the daemon's, made when asked for: the next construction.
    EXPECT_EQ(value("dataCollectorsWithReply:"), Value(Array{object(4)}));
    EXPECT_EQ(value("constructionsWithReply:").asArray().back(),
              Value(construction(4, "DummyHardwareCollector", {})));
}

TEST_F(VitalhostProcessTest, DaemonReadyArrivesOnce) {
    EXPECT_EQ(value("announceDaemonReadyWithReply:"), Value(int64_t(1)));
    EXPECT_EQ(value("announceDaemonReadyWithReply:"), Value(int64_t(0)));
    const Array all = calls();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], Value(call(object(3), "daemonReady:", {host("vitalhost")})));
}

TEST_F(VitalhostProcessTest, TheSummaryHelperAppliesTheDateAndZoneOverrides) {
    const double hour = 3600;
    struct Case {
        const char* name;
        Date date;
        const char* zone;
        int64_t index;
    };
    const Case cases[] = {
        {"23:30 UTC on day 0, in GMT", Date(23.5 * hour), "GMT", 0},
        {"the same moment in Paris is day 1", Date(23.5 * hour), "Europe/Paris", 1},
        {"03:00 UTC on day 1, in GMT", Date(27 * hour), "GMT", 1},
        {"the same moment in New York is day 0", Date(27 * hour), "America/New_York", 0},
        {"midnight in Kathmandu starts day 1", Date(18.25 * hour), "Asia/Kathmandu", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(value("setCurrentActivityCacheOverride:withReply:",
                        {Dictionary{{"date", c.date}, {"timeZone", c.zone}}}),
                  kNone);
        auto today = value("todayActivitySummaryWithReply:");
        ASSERT_TRUE(today.isDictionary()) << today.asString();
        EXPECT_EQ(today.asDictionary().at("index"), Value(c.index));
    }

    // An unknown zone reaches no plug-in: the last override stands.
    EXPECT_NE(errorIn(value("setCurrentActivityCacheOverride:withReply:",
                            {Dictionary{{"date", Date(0)}, {"timeZone", "Nowhere/Atall"}}})),
              "");
    EXPECT_EQ(value("todayActivitySummaryWithReply:").asDictionary().at("index"),
              Value(int64_t(1)));

    ASSERT_EQ(value("scriptDaemon:withReply:", {Dictionary{{"answersNoSummary", true}}}), kNone);
    EXPECT_EQ(value("todayActivitySummaryWithReply:"), kNone);
}

TEST_F(VitalhostProcessTest, ThePluginsTimersCountOnTheHostsManualClock) {
    ASSERT_EQ(value("daemonDidReceiveNotification:withReply:", {"startTimer"}), Value(false));
    const size_t wired = calls().size();
    EXPECT_EQ(value("advanceClockBy:withReply:", {59.0}), Value(int64_t(0)));
    EXPECT_EQ(value("advanceClockBy:withReply:", {1.0}), Value(int64_t(1)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls().size() == wired + 1; }));
    EXPECT_EQ(calls().back(), Value(call(object(3), "timerFired")));
}

TEST_F(VitalhostProcessTest, TodayIsReadFromTheDevicesHealthStore) {
    // Noon UTC on day 10: the same day in the zone this test writes from.
    const Date noon(10 * 86400.0 + 12 * 3600.0);
    ASSERT_EQ(value("setCurrentActivityCacheOverride:withReply:",
                    {Dictionary{{"date", noon}, {"timeZone", "GMT"}}}),
              kNone);
    // The daemon's first read makes the store, as its own user.
    auto before = value("todayActivitySummaryWithReply:");
    ASSERT_TRUE(before.isDictionary());
    EXPECT_EQ(before.asDictionary().at("moveGoal"), Value(0.0));

    platform::setDeviceRoot(device_.root());
    VTHealthStore store;
    ASSERT_TRUE(
        store.saveGoal(VTQuantityKind::ActiveEnergyBurned,
                       VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 450),
                       std::chrono::system_clock::from_time_t(std::time_t(noon.unixSeconds()))));
    auto after = value("todayActivitySummaryWithReply:");
    ASSERT_TRUE(after.isDictionary());
    EXPECT_EQ(after.asDictionary().at("index"), Value(int64_t(10)));
    EXPECT_EQ(after.asDictionary().at("moveGoal"), Value(450.0));
}

TEST_F(VitalhostProcessTest, ARequestOfTheWrongTypeOrFromAnUnentitledCallerChangesNothing) {
    struct Case {
        const char* name;
        std::string selector;
        Array arguments;
        Caller caller;
        std::string refusal;
    };
    const Case cases[] = {
        {"a number for the notification",
         "daemonDidReceiveNotification:withReply:",
         {int64_t(1)},
         Caller::Entitled,
         "not of the declared type"},
        {"no entitlement to notify",
         "daemonDidReceiveNotification:withReply:",
         {"taken"},
         Caller::NotEntitled,
         "not entitled"},
        {"no entitlement to read",
         "constructionsWithReply:",
         {},
         Caller::NotEntitled,
         "not entitled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = control(c.selector, c.arguments, c.caller);
        const std::string said =
            reply.values.empty() ? reply.err : errorIn(reply.values[0]) + reply.err;
        EXPECT_NE(said.find(c.refusal), std::string::npos) << reply.out << reply.err;
    }
    EXPECT_EQ(calls().size(), 2u);
}

TEST(VitalhostLoadTest, APluginThatCannotBeMadeEndsTheHost) {
    testsupport::Device device;
    ASSERT_TRUE(device.start().ok());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* said;
    };
    const Case cases[] = {
        {"no entry point", {DUMMY_HEALTH_PLUGIN, "NoSuchPlugin"}, "NoSuchPluginCreate"},
        {"the base declines",
         {DUMMY_HEALTH_PLUGIN, "DummyHealthPlugin", "--base-declines"},
         "made no principal object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = device.run(VitalhostBuiltHostPath(), c.arguments);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.err;
    }
}

} // namespace
