#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/sessions/LVUserSessionKeys.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "keybag/userswitch/RDPreferences.h"
#include "keybag/userswitch/RDProtocols.h"
#include "platform/foundation/PropertyList.h"
#include "tests/keybag/userswitch/UserSwitchFixture.h"

#include <gtest/gtest.h>

namespace lockvaultd {
namespace {

using namespace std::chrono_literals;
using testing::UserSwitchFixture;

class UserSwitchServerTest : public UserSwitchFixture {};

TEST_F(UserSwitchServerTest, WithNobodyRegisteredTheSwitchHappensAtOnce) {
    struct Case {
        const char* name;
        int connected; // processes connected that never registered
    };
    for (const Case& c : {Case{"no clients", 0}, Case{"clients that never registered", 2}}) {
        SCOPED_TRACE(c.name);
        startFresh();
        for (int i = 0; i < c.connected; ++i)
            connect(4000 + i);
        (*target_)[kLVUserSwitchTaskOpqueDataKey] = platform::Data{1, 2, 3};
        startSwitchTo(target_);
        ASSERT_EQ(switches(), 1u);
        EXPECT_EQ(switchedTo_[0], 503);
        EXPECT_EQ(switchOpaque_[0], platform::Data({1, 2, 3}));
        EXPECT_FALSE(target_->count(kLVUserSwitchTaskOpqueDataKey)) << "the data is taken out";
        EXPECT_EQ(onServerQueue([&] { return server_->switchState(); }), kRDSwitchSwitching);
        advance(kRDLogoutWatchdog);
        EXPECT_EQ(switches(), 1u) << "the watchdog finds the switch under way";
    }
}

TEST_F(UserSwitchServerTest, ABlockingTaskHoldsTheSwitchUntilItGoesOrTheWatchdogFires) {
    enum class Release { RemoveTask, Watchdog, Disconnect };
    struct Case {
        const char* name;
        Release release;
    };
    const Case cases[] = {
        {"task removed", Release::RemoveTask},
        {"watchdog", Release::Watchdog},
        {"stakeholder gone", Release::Disconnect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh();
        Connected holder = connect(4100);
        ASSERT_EQ(registerPlain(holder), 0);
        ASSERT_EQ(addBlockingTask(holder, "T1"), 0);
        startSwitchTo(target_);
        EXPECT_EQ(holder.peer->count("willSwitchToUser"), 1u);
        EXPECT_TRUE(holder.client->wasToldWillSwitchUser);
        EXPECT_EQ(onServerQueue([&] { return server_->switchState(); }), kRDSwitchLoggingOut);
        EXPECT_EQ(removeBlockingTask(holder, "UNKNOWN"), 0) << "an unknown task changes nothing";
        EXPECT_EQ(switches(), 0u);
        if (c.release == Release::RemoveTask) {
            EXPECT_EQ(removeBlockingTask(holder, "T1"), 0);
        } else if (c.release == Release::Watchdog) {
            advance(kRDLogoutWatchdog - 1s);
            EXPECT_EQ(switches(), 0u) << "a second early";
            advance(1s);
            EXPECT_TRUE(logged("LOGOUT TIMEOUT, forcing _reallySwitchUser"));
        } else {
            disconnect(holder);
        }
        ASSERT_EQ(switches(), 1u);
        EXPECT_EQ(onServerQueue([&] { return server_->switchState(); }), kRDSwitchSwitching);
        advance(kRDLogoutWatchdog);
        EXPECT_EQ(switches(), 1u);
    }
}

TEST_F(UserSwitchServerTest, AStakeholderThatHasNotAnsweredHoldsTheSwitch) {
    Connected slow = connect(4200);
    slow.peer->keepWillSwitch = true;
    Connected quick = connect(4201);
    ASSERT_EQ(registerPlain(slow), 0);
    ASSERT_EQ(registerPlain(quick), 0);
    startSwitchTo(target_);
    EXPECT_EQ(switches(), 0u);
    EXPECT_FALSE(slow.client->wasToldWillSwitchUser);
    ASSERT_TRUE(slow.peer->answerWillSwitch());
    drain();
    EXPECT_EQ(switches(), 1u);
}

TEST_F(UserSwitchServerTest, RegisteringOrRequestingASwitchDuringASwitchAnswers16) {
    Connected holder = connect(4300);
    ASSERT_EQ(registerPlain(holder), 0);
    ASSERT_EQ(addBlockingTask(holder, "T1"), 0);
    startSwitchTo(target_);
    Connected late = connect(4301, allEntitlements());
    auto& s = *server_;
    auto c = late.client;
    pid_t pid = c->pid();
    using Call = std::function<void(RDErrorReply)>;
    const std::pair<const char*, Call> calls[] = {
        {"plain", [&](RDErrorReply r) { s.registerUserSwitchStakeholderForPID(c, pid, r); }},
        {"critical",
         [&](RDErrorReply r) { s.registerCriticalUserSwitchStakeholderForPID(c, pid, r); }},
        {"bubble pop", [&](RDErrorReply r) { s.registerBubblePopStakeholderForPID(c, pid, r); }},
        {"sync", [&](RDErrorReply r) { s.registerUserSyncStakeholderForPID(c, pid, "com.x", r); }},
        {"terminate bubble", [&](RDErrorReply r) { s.terminateSyncBubbleForPID(c, pid, r); }},
        {"switch",
         [&](RDErrorReply r) {
             s.switchToUser(c, {{kQLVUserSessionIDKey, 503}}, {}, {}, pid, r);
         }},
        {"login window", [&](RDErrorReply r) { s.switchToLoginUserWithPID(c, pid, r); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        int code = -1;
        call([&](int e) { code = e; });
        drain();
        EXPECT_EQ(code, 16);
    }
    EXPECT_FALSE(c->stakeholderIsRegistered);
    EXPECT_FALSE(c->criticalStakeHolder);
    EXPECT_FALSE(c->bubblePopstakeholderIsRegistered);
    EXPECT_TRUE(c->bootstrapServiceName.empty());
    EXPECT_EQ(switches(), 0u);
}

TEST_F(UserSwitchServerTest, ACallNamingAnotherPidChangesNothingAndAnswers1) {
    Connected caller = connect(4400, allEntitlements());
    auto& s = *server_;
    auto c = caller.client;
    const pid_t other = 4401;
    using Call = std::function<void(RDErrorReply)>;
    const std::pair<const char*, Call> calls[] = {
        {"plain", [&](RDErrorReply r) { s.registerUserSwitchStakeholderForPID(c, other, r); }},
        {"critical",
         [&](RDErrorReply r) { s.registerCriticalUserSwitchStakeholderForPID(c, other, r); }},
        {"bubble pop", [&](RDErrorReply r) { s.registerBubblePopStakeholderForPID(c, other, r); }},
        {"sync",
         [&](RDErrorReply r) { s.registerUserSyncStakeholderForPID(c, other, "com.x", r); }},
        {"terminate bubble", [&](RDErrorReply r) { s.terminateSyncBubbleForPID(c, other, r); }},
        {"resume bubble", [&](RDErrorReply r) { s.resumeSyncBubbleForPID(c, other, r); }},
        {"switch",
         [&](RDErrorReply r) {
             s.switchToUser(c, {{kQLVUserSessionIDKey, 503}}, {}, {}, other, r);
         }},
        {"login window", [&](RDErrorReply r) { s.switchToLoginUserWithPID(c, other, r); }},
        {"blocking task",
         [&](RDErrorReply r) { s.addUserSwitchBlockingTask(c, task("T"), other, r); }},
        {"sync task", [&](RDErrorReply r) { s.addUserSyncTask(c, task("S"), other, r); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        int code = -1;
        call([&](int e) { code = e; });
        drain();
        EXPECT_EQ(code, 1);
    }
    s.unregisterStakeholderForPID(c, other, 0);
    drain();
    EXPECT_FALSE(c->stakeholderIsRegistered);
    EXPECT_FALSE(c->criticalStakeHolder);
    EXPECT_FALSE(c->bubblePopstakeholderIsRegistered);
    EXPECT_TRUE(c->bootstrapServiceName.empty());
    EXPECT_TRUE(c->userSwitchTasks.empty());
    EXPECT_EQ(caller.peer->calls(), std::vector<std::string>{});
    EXPECT_EQ(onServerQueue([&] { return server_->switchState(); }), kRDSwitchIdle);
}

TEST_F(UserSwitchServerTest, BubblePopGoesToTheBubbleDaemonWhenThereIsOne) {
    for (bool daemon : {true, false}) {
        SCOPED_TRACE(daemon ? "bubble daemon connected" : "no bubble daemon");
        startFresh();
        Connected bubble;
        if (daemon)
            bubble = connectBubbleDaemon(4500);
        Connected earlier = connect(4501, allEntitlements());
        Connected plain = connect(4502);
        ASSERT_EQ(registerPlain(plain), 0);
        int code = -1;
        server_->terminateSyncBubbleForPID(earlier.client, 4501, [&](int e) { code = e; });
        drain();
        ASSERT_EQ(code, 0);
        Connected popper = connect(4503, allEntitlements());
        server_->registerBubblePopStakeholderForPID(popper.client, 4503, [&](int e) { code = e; });
        drain();
        ASSERT_EQ(code, 0);
        EXPECT_TRUE(onServerQueue([&] { return server_->anyBubblePopClients(); }));
        if (daemon) {
            EXPECT_EQ(bubble.peer->count("bubbleShouldPop"), 2u);
            EXPECT_EQ(popper.peer->count("bubbleDidPop"), 0u);
        } else {
            EXPECT_EQ(earlier.peer->count("bubbleDidPop"), 2u) << "told at both pops";
            EXPECT_EQ(popper.peer->count("bubbleDidPop"), 1u);
        }
        EXPECT_EQ(plain.peer->count("bubbleDidPop"), 0u);
        server_->resumeSyncBubbleForPID(earlier.client, 4501, [&](int e) { code = e; });
        server_->resumeSyncBubbleForPID(popper.client, 4503, [&](int e) { code = e; });
        drain();
        EXPECT_FALSE(onServerQueue([&] { return server_->anyBubblePopClients(); }));
    }
}

TEST_F(UserSwitchServerTest, BubblePopAndSyncNeedTheirEntitlements) {
    Connected c = connect(4600, {{kRDBubblePopEntitlement, std::string("true")}});
    int pop = -1, terminate = -1, sync = -1;
    server_->registerBubblePopStakeholderForPID(c.client, 4600, [&](int e) { pop = e; });
    server_->terminateSyncBubbleForPID(c.client, 4600, [&](int e) { terminate = e; });
    server_->registerUserSyncStakeholderForPID(c.client, 4600, "com.x", [&](int e) { sync = e; });
    drain();
    EXPECT_EQ(pop, 1) << "only a boolean true counts";
    EXPECT_EQ(terminate, 1);
    EXPECT_EQ(sync, 1);
    EXPECT_FALSE(onServerQueue([&] { return server_->anyBubblePopClients(); }));
}

TEST_F(UserSwitchServerTest, TheCriticalStakeholderIsAskedLastAndCannotStallTheSwitch) {
    struct Case {
        const char* name;
        bool answers;
    };
    for (const Case& c : {Case{"answers", true}, Case{"never answers", false}}) {
        SCOPED_TRACE(c.name);
        startFresh();
        Connected critical = connect(4700);
        critical.peer->keepReady = true;
        Connected plain = connect(4701);
        int code = -1;
        server_->registerCriticalUserSwitchStakeholderForPID(critical.client, 4700,
                                                             [&](int e) { code = e; });
        drain();
        ASSERT_EQ(code, 0);
        ASSERT_EQ(registerPlain(plain), 0);
        ASSERT_EQ(addBlockingTask(plain, "T1"), 0);
        EXPECT_EQ(critical.peer->count("userSwitchTaskListDidUpdate"), 1u);
        EXPECT_EQ(plain.peer->count("userSwitchTaskListDidUpdate"), 0u);
        startSwitchTo(target_);
        EXPECT_EQ(critical.peer->count("readyToSwitchToUser"), 0u) << "asked only at the end";
        ASSERT_EQ(removeBlockingTask(plain, "T1"), 0);
        EXPECT_EQ(critical.peer->count("readyToSwitchToUser"), 1u);
        EXPECT_EQ(onServerQueue([&] { return server_->switchState(); }), kRDSwitchSwitching);
        EXPECT_EQ(switches(), 0u);
        if (c.answers) {
            ASSERT_TRUE(critical.peer->answerReady());
            drain();
            EXPECT_EQ(switches(), 1u);
        } else {
            advance(kRDLogoutWatchdog - 1s);
            EXPECT_EQ(switches(), 0u);
            advance(1s);
            EXPECT_EQ(switches(), 1u);
            EXPECT_TRUE(logged("readyToSwitchToUser TIMEOUT, calling USR anyway"));
        }
        advance(kRDLogoutWatchdog);
        EXPECT_TRUE(critical.peer->answerReady() || c.answers);
        drain();
        EXPECT_EQ(switches(), 1u) << "a late answer does not switch again";
    }
}

TEST_F(UserSwitchServerTest, AnUnregisteredCriticalStakeholderIsNotAsked) {
    Connected critical = connect(4800);
    int code = -1;
    server_->registerCriticalUserSwitchStakeholderForPID(critical.client, 4800,
                                                         [&](int e) { code = e; });
    drain();
    ASSERT_EQ(code, 0);
    server_->unregisterStakeholderForPID(critical.client, 4800, 0);
    drain();
    startSwitchTo(target_);
    EXPECT_EQ(critical.peer->count("readyToSwitchToUser"), 0u);
    EXPECT_EQ(switches(), 1u);
}

TEST_F(UserSwitchServerTest, SwitchRequestsAreGatedButTheUserInFrontNeedsNothing) {
    struct Case {
        const char* name;
        platform::Dictionary entitlements;
        int32_t uid;
        int code;
        size_t switches;
    };
    const Case cases[] = {
        {"to the foreground user without entitlement", {}, kLVMobileUID, 0, 0},
        {"to another user without entitlement", {}, 503, 1, 0},
        {"to another user", {{kRDSwitchEntitlement, true}}, 503, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh();
        Connected caller = connect(4900, c.entitlements);
        int code = -1;
        server_->switchToUser(caller.client, {{kQLVUserSessionIDKey, c.uid}}, platform::Data{7},
                              std::nullopt, 4900, [&](int e) { code = e; });
        drain();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(switches(), c.switches);
        if (c.switches) {
            EXPECT_EQ(switchedTo_[0], c.uid);
            EXPECT_EQ(switchOpaque_[0], platform::Data{7}) << "the context travels as the blob";
        } else {
            EXPECT_EQ(onServerQueue([&] { return server_->switchState(); }), kRDSwitchIdle);
        }
    }
}

TEST_F(UserSwitchServerTest, TheLoginWindowSwitchNeedsTheSigninpaneEntitlement) {
    addRecord(kLVLoginWindowUID);
    for (bool entitled : {false, true}) {
        SCOPED_TRACE(entitled);
        platform::Dictionary entitlements;
        if (entitled)
            entitlements[kRDSigninpaneEntitlement] = true;
        Connected caller = connect(entitled ? 5001 : 5000, entitlements);
        int code = -1;
        server_->switchToLoginUserWithPID(caller.client, caller.client->pid(),
                                          [&](int e) { code = e; });
        drain();
        EXPECT_EQ(code, entitled ? 0 : 1);
    }
    ASSERT_EQ(switches(), 1u);
    EXPECT_EQ(switchedTo_[0], kLVLoginWindowUID);
}

TEST_F(UserSwitchServerTest, OnlyWhitelistedPreferencesAreWrittenForTheTargetUser) {
    struct Case {
        const char* name;
        platform::Dictionary preferences;
        platform::Dictionary written; // empty: nothing written
    };
    const Case cases[] = {
        {"mixed",
         {{"VelbinLanguages", platform::Array{"fr"}}, {"VelbinLocale", "fr_FR"}, {"Evil", true}},
         {{"VelbinLanguages", platform::Array{"fr"}}, {"VelbinLocale", "fr_FR"}}},
        {"every whitelisted key",
         {{"VelbinKeyboards", 1},
          {"VelbinKeyboardsExpanded", 2},
          {"VelbinLanguagesDidMigrate", true},
          {"VelbinPasscodeKeyboards", 3},
          {"AddingEmojiKeyboardHandled", false}},
         {{"VelbinKeyboards", 1},
          {"VelbinKeyboardsExpanded", 2},
          {"VelbinLanguagesDidMigrate", true},
          {"VelbinPasscodeKeyboards", 3},
          {"AddingEmojiKeyboardHandled", false}}},
        {"none allowed", {{"velbinlocale", "x"}, {"Other", 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh();
        Connected caller = connect(5100, {{kRDSwitchEntitlement, true}});
        int code = -1;
        server_->switchToUser(caller.client, {{kQLVUserSessionIDKey, 503}}, std::nullopt,
                              c.preferences, 5100, [&](int e) { code = e; });
        drain();
        EXPECT_EQ(code, 0);
        if (c.written.empty()) {
            EXPECT_TRUE(preferencesWritten_.empty());
            EXPECT_TRUE(logged("None of the preferences were allowed. Not setting preferences."));
        } else {
            ASSERT_EQ(preferencesWritten_.size(), 1u);
            EXPECT_EQ(preferencesWritten_[0].first, shortNameForUID(503));
            EXPECT_EQ(preferencesWritten_[0].second, c.written);
        }
        EXPECT_EQ(switches(), 1u) << "preferences never stop the switch";
    }
}

TEST_F(UserSwitchServerTest, PreferencesLandInTheUsersGlobalDomain) {
    ASSERT_TRUE(RDSetUserPreferences(shortNameForUID(503), {{"VelbinLocale", "de_DE"}}));
    auto file = platform::readPropertyListFile(
        hostPath(std::string("/private/var/users/euser2") + kRDGlobalPreferencesFile));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->find("VelbinLocale") ? file->find("VelbinLocale")->asString() : "", "de_DE");
    EXPECT_FALSE(RDSetUserPreferences("nobody", {{"VelbinLocale", "x"}}));
}

TEST_F(UserSwitchServerTest, SyncStakeholdersKeepTheirServiceInFrontWhileTheyHaveWork) {
    auto services = [&] {
        auto list = copySyncBootstrapServicesForUID(kLVMobileUID);
        return list ? *list : platform::Array{};
    };
    struct Case {
        const char* name;
        uint32_t status;
        bool kept;
    };
    for (const Case& c :
         {Case{"status 0", 0, false}, Case{"status 1", 1, true}, Case{"status 2", 2, false}}) {
        SCOPED_TRACE(c.name);
        startFresh();
        Connected sync = connect(5200, {{kRDSyncEntitlement, true}});
        int code = -1;
        server_->registerUserSyncStakeholderForPID(sync.client, 5200, "com.velbin.sync",
                                                   [&](int e) { code = e; });
        drain();
        ASSERT_EQ(code, 0);
        EXPECT_EQ(services(), platform::Array{"com.velbin.sync"});
        server_->addUserSyncTask(sync.client, task("S1"), 5200, {});
        drain();
        EXPECT_EQ(onServerQueue([&] { return server_->fetchUserSyncTaskList(); }).size(), 1u);
        server_->unregisterStakeholderForPID(sync.client, 5200, c.status);
        drain();
        EXPECT_EQ(services(), c.kept ? platform::Array{"com.velbin.sync"} : platform::Array{});
        EXPECT_FALSE(sync.client->stakeholderIsRegistered);
    }
}

TEST_F(UserSwitchServerTest, TheLastSyncTaskTakesTheServiceAway) {
    Connected sync = connect(5300, {{kRDSyncEntitlement, true}});
    server_->registerUserSyncStakeholderForPID(sync.client, 5300, "com.velbin.sync", {});
    drain();
    UnRegisterSyncService("com.velbin.sync");
    for (const char* uuid : {"S1", "S2"})
        server_->addUserSyncTask(sync.client, task(uuid), 5300, {});
    drain();
    EXPECT_EQ(copySyncBootstrapServicesForUID(kLVMobileUID), platform::Array{"com.velbin.sync"})
        << "the first task brings it back";
    server_->removeUserSyncTask(sync.client, task("S1"), 5300, {});
    drain();
    EXPECT_EQ(copySyncBootstrapServicesForUID(kLVMobileUID), platform::Array{"com.velbin.sync"});
    server_->removeUserSyncTask(sync.client, task("S2"), 5300, {});
    drain();
    auto left = copySyncBootstrapServicesForUID(kLVMobileUID);
    EXPECT_TRUE(!left || left->empty());
}

TEST_F(UserSwitchServerTest, BlockingTasksAreListedClientAfterClient) {
    Connected a = connect(5400);
    Connected b = connect(5401);
    addBlockingTask(a, "A1");
    addBlockingTask(b, "B1");
    addBlockingTask(a, "A2");
    platform::Array fetched;
    server_->fetchUserSwitchBlockingTaskList(
        [&](platform::Array tasks) { fetched = std::move(tasks); });
    drain();
    EXPECT_EQ(fetched, (platform::Array{task("A1"), task("A2"), task("B1")}));
    disconnect(a);
    queue_->sync([&] { fetched = server_->fetchUserBlockTaskList(); });
    EXPECT_EQ(fetched, platform::Array{task("B1")});
}

TEST_F(UserSwitchServerTest, ASecondConnectionOfOnePidKeepsTheFirstRecord) {
    Connected first = connect(5500);
    ASSERT_EQ(registerPlain(first), 0);
    Connected second = connect(5500);
    disconnect(second);
    addBlockingTask(first, "F1");
    platform::Array fetched;
    queue_->sync([&] { fetched = server_->fetchUserBlockTaskList(); });
    EXPECT_EQ(fetched, platform::Array{task("F1")}) << "the first record is still served";
}

TEST_F(UserSwitchServerTest, ASwitchUnderWayIsNotRestarted) {
    Connected holder = connect(5700);
    registerPlain(holder);
    addBlockingTask(holder, "T");
    startSwitchTo(target_);
    startSwitchTo(addRecord(504));
    EXPECT_EQ(holder.peer->count("willSwitchToUser"), 1u);
    removeBlockingTask(holder, "T");
    startSwitchTo(addRecord(505));
    ASSERT_EQ(switches(), 1u);
    EXPECT_EQ(switchedTo_[0], 503);
    EXPECT_EQ(onServerQueue([&] { return server_->switchState(); }), kRDSwitchSwitching);
}

TEST_F(UserSwitchServerTest, LoginCompleteIsIgnoredDuringASwitch) {
    server_->loginComplete();
    drain();
    EXPECT_TRUE(foreground_->count(kQLVUserSessionFirstLoginEndTimeKey));
    foreground_->erase(kQLVUserSessionFirstLoginEndTimeKey);
    Connected holder = connect(5600);
    registerPlain(holder);
    addBlockingTask(holder, "T");
    startSwitchTo(target_);
    server_->loginComplete();
    drain();
    EXPECT_FALSE(foreground_->count(kQLVUserSessionFirstLoginEndTimeKey));
}

} // namespace
} // namespace lockvaultd
