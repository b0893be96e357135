// The launch events as svcmgr hands them: registry notices reach the watcher, malformed ones
// are logged and dropped, the profile notice reaches the sync connection.
#include "appinstall/FRYLaunchEventHandler.h"

#include "platform/log/LogSink.h"
#include "platform/svcmgr/EventStream.h"
#include "tests/appinstall/FRYWatcherFakes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace svcmgr = platform::svcmgr;
using platform::Array;
using platform::Dictionary;
using platform::Value;

class FRYLaunchEventHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line.message);
        });
        registry_->put({"com.example.watch", 3});
        watcher_ = appinstall::FRYRunbookWatcher::make(
            {registry_, sync_, platform::fs::FileURL::fileURLWithPath(root_.file("AvailableApps.plist"))});
        drain();
        registry_->put({"com.example.new", 1});
        registry_->remove("com.example.watch");
    }
    void TearDown() override { platform::log::setTestSink({}); }

    void drain() { watcher_->stateQueue()->sync([] {}); }
    bool logged(const std::string& text) {
        std::lock_guard lock(mutex_);
        return std::count(lines_.begin(), lines_.end(), text) > 0;
    }
    static Dictionary event(const char* name, std::optional<Value> userInfo) {
        Dictionary e{{svcmgr::kEventNameKey, name}, {svcmgr::kEventNotificationKey, name}};
        if (userInfo)
            e[svcmgr::kEventUserInfoKey] = *userInfo;
        return e;
    }

    testsupport::TempDir root_{"fry-events"};
    std::shared_ptr<watchertest::FakeRegistry> registry_ = std::make_shared<watchertest::FakeRegistry>();
    std::shared_ptr<watchertest::FakeSync> sync_ = std::make_shared<watchertest::FakeSync>();
    std::shared_ptr<appinstall::FRYRunbookWatcher> watcher_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(FRYLaunchEventHandlerTest, RegistryNoticesReachTheWatcher) {
    appinstall::FRYLaunchEventHandler handler(watcher_, sync_);
    handler.handleRegistryEvent(event(appinstall::kFRYApplicationRegisteredNotification,
                                      Value(Dictionary{{"bundleIDs", Array{"com.example.new"}}})));
    handler.handleRegistryEvent(event(appinstall::kFRYApplicationUnregisteredNotification,
                                      Value(Dictionary{{"bundleIDs", Array{"com.example.watch"}}})));
    drain();
    ASSERT_EQ(sync_->notes.size(), 2u);
    EXPECT_EQ(sync_->notes[0].added, std::vector<std::string>{"com.example.new"});
    EXPECT_EQ(sync_->notes[1].removed, std::vector<std::string>{"com.example.watch"});
}

TEST_F(FRYLaunchEventHandlerTest, MalformedRegistryEventsAreLoggedAndDropped) {
    struct Case {
        const char* name;
        Dictionary event;
        const char* line;
    };
    const Case cases[] = {
        {"array user info", event(appinstall::kFRYApplicationRegisteredNotification, Value(Array{"com.example.new"})),
         "User info was not a dictionary"},
        {"no user info", event(appinstall::kFRYApplicationRegisteredNotification, std::nullopt),
         "Didn't get any user info from event"},
        {"unknown name", event("com.velbin.Runbook.other", Value(Dictionary{{"bundleIDs", Array{"com.example.new"}}})),
         "Got unknown notification name: com.velbin.Runbook.other"},
        {"no name", Dictionary{{svcmgr::kEventUserInfoKey, Dictionary{{"bundleIDs", Array{"com.example.new"}}}}}, nullptr},
    };
    appinstall::FRYLaunchEventHandler handler(watcher_, sync_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.handleRegistryEvent(c.event);
        drain();
        if (c.line) {
            EXPECT_TRUE(logged(c.line));
        }
        EXPECT_TRUE(sync_->notes.empty());
    }
}

TEST_F(FRYLaunchEventHandlerTest, OnlyTheProfileInstalledNoticeReachesThePhone) {
    appinstall::FRYLaunchEventHandler handler(watcher_, sync_);
    handler.handleProfileEvent(event("com.velbin.other", std::nullopt));
    handler.handleProfileEvent(Dictionary{});
    EXPECT_EQ(sync_->profiles, 0);
    handler.handleProfileEvent(event(appinstall::kFRYProfileInstalledNotification, std::nullopt));
    EXPECT_EQ(sync_->profiles, 1);
}

} // namespace
