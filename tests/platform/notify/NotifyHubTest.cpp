// Notifications across processes through crierd. Every test has a root of its own, longer
// than a socket path can hold, with its own hub.
#include "platform/foundation/PropertyList.h"
#include "platform/notify/Notify.h"
#include "platform/notify/NotifyProtocol.h"
#include "tests/platform/notify/NotifyTestSupport.h"
#include "tests/support/Device.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <list>

using namespace platform;
using notifytest::Deliveries;
using notifytest::RawHubClient;
using notifytest::runNotifyctl;

class NotifyHubTest : public notifytest::HandlerFixture {
protected:
    NotifyHubTest() : HandlerFixture("notify.hub.test") {}

    void SetUp() override {
        auto hub = device_.startHub();
        ASSERT_TRUE(hub.ok()) << hub.error().description();
    }

    // A post from another process.
    void childPosts(const std::string& name, std::vector<std::string> pairs = {}) {
        std::vector<std::string> args{"post", name};
        args.insert(args.end(), pairs.begin(), pairs.end());
        ASSERT_EQ(runNotifyctl(device_.root(), args).exitCode, 0);
    }

    testsupport::Device device_{{.longRoot = true}};
};

TEST_F(NotifyHubTest, APostFromAChildProcessRunsTheHandlerOnItsQueue) {
    auto& seen = deliveries();
    auto& other = deliveries();
    registerDispatch("com.velbin.test.cross", seen);
    registerDispatch("com.velbin.test.unrelated", other);
    childPosts("com.velbin.test.cross");
    EXPECT_TRUE(seen.waitFor(1));
    queue_->sync([] {});
    EXPECT_EQ(other.count(), 0u);
}

TEST_F(NotifyHubTest, APayloadCrossesProcessesIntact) {
    auto& seen = deliveries();
    registerPayload("com.velbin.Runbook.applicationRegistered", seen);
    childPosts("com.velbin.Runbook.applicationRegistered", {"bundleIDs=com.velbin.app"});
    ASSERT_TRUE(seen.waitFor(1));
    EXPECT_EQ(seen.infos()[0].at("bundleIDs").asString(), "com.velbin.app");

    // Through the hub and back, with what a command line cannot give.
    Dictionary rich{{"bundleIDs", Array{"a", "b"}},
                    {"isPlaceholder", true},
                    {"blob", Data{0, 1, 2}},
                    {"big", uint64_t(UINT64_MAX)},
                    {"nested", Dictionary{{"k", -1}}}};
    ASSERT_EQ(notify::postWithUserInfo("com.velbin.Runbook.applicationRegistered", rich),
              NOTIFY_STATUS_OK);
    ASSERT_TRUE(seen.waitFor(2));
    EXPECT_EQ(Value(seen.infos()[1]), Value(rich));
}

TEST_F(NotifyHubTest, StateCrossesProcessesBothWays) {
    int token = -1;
    ASSERT_EQ(notify_register_check("com.velbin.launchyard.lockstate", &token), NOTIFY_STATUS_OK);
    tokens_.push_back(token);
    ASSERT_EQ(notify_set_state(token, UINT64_MAX), NOTIFY_STATUS_OK);
    auto got = runNotifyctl(device_.root(), {"get", "com.velbin.launchyard.lockstate"});
    EXPECT_EQ(got.out, std::to_string(UINT64_MAX) + "\n");

    ASSERT_EQ(
        runNotifyctl(device_.root(), {"set", "com.velbin.launchyard.lockstate", "3"}).exitCode, 0);
    uint64_t state = 0;
    ASSERT_EQ(notify_get_state(token, &state), NOTIFY_STATUS_OK);
    EXPECT_EQ(state, 3u);
}

TEST_F(NotifyHubTest, CheckSeesAnotherProcessPostAsSoonAsThatPostReturned) {
    int token = -1;
    ASSERT_EQ(notify_register_check("com.velbin.test.check", &token), NOTIFY_STATUS_OK);
    tokens_.push_back(token);
    int posted = -1;
    ASSERT_EQ(notify_check(token, &posted), NOTIFY_STATUS_OK);
    EXPECT_EQ(posted, 0);
    childPosts("com.velbin.test.check");
    ASSERT_EQ(notify_check(token, &posted), NOTIFY_STATUS_OK);
    EXPECT_EQ(posted, 1);
    ASSERT_EQ(notify_check(token, &posted), NOTIFY_STATUS_OK);
    EXPECT_EQ(posted, 0);
}

TEST_F(NotifyHubTest, CancelStopsDeliveryWhileAnotherTokenOfTheNameStillReceives) {
    auto& kept = deliveries();
    auto& cancelled = deliveries();
    int token = registerDispatch("com.velbin.test.cancel", cancelled);
    registerDispatch("com.velbin.test.cancel", kept);
    ASSERT_EQ(notify_cancel(token), NOTIFY_STATUS_OK);
    childPosts("com.velbin.test.cancel");
    ASSERT_TRUE(kept.waitFor(1));
    queue_->sync([] {});
    EXPECT_EQ(cancelled.count(), 0u);
}

TEST_F(NotifyHubTest, TheHubListsRegisteredNamesUntilTheLastTokenGoes) {
    int a = -1, b = -1;
    notify_register_check("com.velbin.test.listed", &a);
    notify_register_check("com.velbin.test.listed", &b);
    auto listed = [] {
        auto names = notify::registeredNames();
        return std::count(names.begin(), names.end(), "com.velbin.test.listed");
    };
    EXPECT_EQ(listed(), 1);
    notify_cancel(a);
    EXPECT_EQ(listed(), 1);
    notify_cancel(b);
    EXPECT_EQ(listed(), 0);
}

TEST_F(NotifyHubTest, ALocalOnlyProcessNeverReachesTheHub) {
    ASSERT_EQ(runNotifyctl(device_.root(), {"set", "com.velbin.test.local", "9"},
                           {"VELBIN_NOTIFY_LOCAL=1"})
                  .exitCode,
              0);
    uint64_t state = 1;
    ASSERT_EQ(notify::getState("com.velbin.test.local", &state), NOTIFY_STATUS_OK);
    EXPECT_EQ(state, 0u);
}

TEST_F(NotifyHubTest, ABadFrameClosesOnlyThatClient) {
    auto& seen = deliveries();
    registerDispatch("com.velbin.test.survivor", seen);
    auto body = [](const Value& v) {
        return notifytest::rawFrame(writeBinaryPropertyList(v).value());
    };
    struct Case {
        const char* name;
        Data bytes;
    } cases[] = {
        {"length over the bound", {0xff, 0xff, 0xff, 0xff}},
        {"no property list", notifytest::rawFrame({'a', 'b', 'c'})},
        {"no dictionary", body(Array{"post"})},
        {"unknown op", body(Dictionary{{"op", "reboot"}})},
        {"name of the wrong type", body(Dictionary{{"op", "post"}, {"name", 5}})},
        {"the hub's own message", body(Dictionary{{"op", "posted"}, {"name", "x"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHubClient bad, bystander;
        ASSERT_TRUE(bad.connected());
        ASSERT_TRUE(bad.sendBytes(c.bytes));
        EXPECT_TRUE(bad.closedByHub());
        EXPECT_EQ(bystander.names(), std::vector<std::string>{"com.velbin.test.survivor"});
    }
    childPosts("com.velbin.test.survivor");
    EXPECT_TRUE(seen.waitFor(1));
}

TEST_F(NotifyHubTest, AfterAHubRestartClientsRegisterAgainAndStillReceive) {
    auto& seen = deliveries();
    registerDispatch("com.velbin.mobile.lockvaultd.lock_status", seen);
    device_.stopHub();
    ASSERT_TRUE(device_.startHub().ok());
    // Nothing in this process calls into notify: its reader thread does this on its own.
    ASSERT_TRUE(notifytest::waitUntilHubLists("com.velbin.mobile.lockvaultd.lock_status"));
    childPosts("com.velbin.mobile.lockvaultd.lock_status");
    EXPECT_TRUE(seen.waitFor(1));
}

TEST_F(NotifyHubTest, WithoutTheHubPostsStayInTheProcess) {
    auto& seen = deliveries();
    registerDispatch("com.velbin.test.offline", seen);
    device_.stopHub();
    ASSERT_EQ(notify_post("com.velbin.test.offline"), NOTIFY_STATUS_OK);
    EXPECT_TRUE(seen.waitFor(1));
}
