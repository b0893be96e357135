// Starting and ending a bubble, the autoload and the sync-bubble daemon's calls.
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/syncbubble/FRLockvaultd.h"
#include "keybag/syncbubble/LVSyncBag.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "tests/keybag/syncbubble/SyncBubbleFixture.h"

#include <set>

namespace lockvaultd::testing {

namespace {

class SyncBubbleLoadTest : public SyncBubbleFixture {
protected:
    std::vector<std::string> personasMade() const { return bubble().starting("persona+"); }
    static std::string made(int32_t uid) { return "persona+" + std::to_string(uid); }
};

} // namespace

TEST_F(SyncBubbleLoadTest, AUserWithoutAVolumeGetsSandboxHomeAndPersonaOnly) {
    addUser(503);
    EXPECT_EQ(load_syncdomain(env_.syncBubble, 503), 0);
    EXPECT_EQ(bubble().calls, (std::vector<std::string>{
                                  "sandbox+503 /private/var/Users/euser2 flag 0", "persona+503"}));
    EXPECT_EQ(lv_user_session_globals().currentSyncBubbleUID, 503);
}

TEST_F(SyncBubbleLoadTest, AFailedStartUndoesWhatItDid) {
    struct Case {
        const char* name;
        bool native;
        bool failMount;
        bool failPersona;
        bool failUnforcedUnmount;
        int result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"no record", false, false, false, false, -1, {}},
        {"persona refused, no volume", false, false, true, false, 3,
         {"sandbox+503 /private/var/Users/euser2 flag 0", "persona+503", "sandbox-503"}},
        {"mount fails", true, true, false, false, -1,
         {"sandbox+503 /private/var/Users/euser2 flag 0", "mount 503", "sandbox-503"}},
        {"persona refused after the bag loaded, forced unmount", true, false, true, true, 3,
         {"sandbox+503 /private/var/Users/euser2 flag 0", "mount 503", "persona+503",
          "unmount 503 flags 0", "unmount 503 flags 524288", "sandbox-503"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_reset_user_session_globals();
        bubble().calls.clear();
        bubble().failMount = c.failMount;
        bubble().failUnmountUnforced = c.failUnforcedUnmount;
        bubble().failPersonaFor = c.failPersona ? std::set<int32_t>{503} : std::set<int32_t>{};
        if (std::string(c.name) != "no record") {
            auto user = c.native ? addNativeUser(503) : addUser(503);
            if (c.native) {
                ASSERT_EQ(createSyncBagForSyncBubble(user, 503), 0);
            }
        }
        EXPECT_EQ(load_syncdomain(env_.syncBubble, 503), c.result);
        EXPECT_EQ(bubble().calls, c.calls);
        EXPECT_EQ(lv_user_session_globals().currentSyncBubbleUID, -1);
        EXPECT_EQ(kernelSyncBags(), 0u);
    }
}

TEST_F(SyncBubbleLoadTest, EndingABubbleResetsTheCurrentUidAndMayNotify) {
    struct Case {
        const char* name;
        bool disabled;
        bool dirty;
        int notify;
        bool posted;
    };
    // The posting is read from the log, so the case that posts comes last.
    const Case cases[] = {
        {"enabled", false, false, 1, false},
        {"disabled but dirty", true, true, 1, false},
        {"disabled, notification off", true, false, 0, false},
        {"disabled and clean", true, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_reset_user_session_globals();
        bubble().calls.clear();
        addUser(503, false, {{kQLVUserSessionDisabledKey, c.disabled}, {kQLVUserSessionDirtyKey, c.dirty}});
        ASSERT_EQ(load_syncdomain(env_.syncBubble, 503), 0);
        EXPECT_EQ(unload_syncdomain(env_.syncBubble, 503, c.notify), 0);
        EXPECT_EQ(lv_user_session_globals().currentSyncBubbleUID, -1);
        EXPECT_TRUE(bubble().has("persona-503 notify " + std::to_string(c.notify)));
        EXPECT_TRUE(bubble().has("sandbox-503"));
        EXPECT_EQ(logged("posting notification: com.velbin.mobile.lockvaultd.user_changed"), c.posted);
    }
}

TEST_F(SyncBubbleLoadTest, TheAutoloadWaitsForTheBootArgumentsDelay) {
    struct Case {
        const char* bootArgs;
        int delay;
    };
    const Case cases[] = {{"bubblelaunch_delay=30", 30},
                          {"-v bubblelaunch_delay=0 debug=1", 0},
                          {"", 120},
                          {"bubblelaunch_delay=soon", 120}};
    addUser(501, true);
    addUser(503);
    AppendSyncBubbleSession(503);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bootArgs);
        bubble().calls.clear();
        setBootArgs(c.bootArgs);
        EXPECT_EQ(lv_bubble_launch_delay(), c.delay);
        startAutoLoadSyncBubbleSessions(env_.syncBubble);
        if (c.delay > 0) {
            advance(c.delay - 1);
            EXPECT_TRUE(personasMade().empty());
        }
        advance(c.delay > 0 ? 1 : 0);
        EXPECT_EQ(personasMade(), std::vector<std::string>{made(503)});
    }
}

TEST_F(SyncBubbleLoadTest, StopAutoBubbleLaunchKeepsEveryBubbleDown) {
    setBootArgs("bubblelaunch_delay=5 stop_auto_bubblelaunch");
    addUser(501, true);
    addUser(503);
    AppendSyncBubbleSession(503);

    startAutoLoadSyncBubbleSessions(env_.syncBubble);
    advance(600);
    FRLockvaultd server(env_.syncBubble, 77, nullptr);
    server.StopBubbleWithPID(77, 503, 1);
    advance(600);
    autoLoadSyncBubbleSessions(env_.syncBubble);

    EXPECT_TRUE(personasMade().empty());
    EXPECT_TRUE(logged(" XXXXXXXXXXXXXX BOOTARGS SET TO STOP AUTO BUBBLE LOADS XXXXXXXXXXXXXX"));
}

TEST_F(SyncBubbleLoadTest, TheAutoloadStartsTheFirstUidThatLoads) {
    struct Case {
        const char* name;
        std::vector<int32_t> table;
        std::set<int32_t> failing;
        std::vector<std::string> tried;
        std::vector<int32_t> tableAfter;
    };
    const Case cases[] = {
        {"first loads", {503, 504}, {}, {made(503)}, {503, 504}},
        {"failed uid moves to the end", {503, 504}, {503}, {made(503), made(504)}, {504, 503}},
        {"two fail", {503, 504, 505}, {503, 504}, {made(503), made(504), made(505)}, {505, 503, 504}},
        {"all fail, each tried once", {503, 504, 505}, {503, 504, 505},
         {made(503), made(504), made(505)}, {503, 504, 505}},
        {"only the foreground", {501}, {}, {}, {501}},
        {"foreground skipped", {501, 503}, {}, {made(503)}, {501, 503}},
        {"alone and failing", {503}, {503}, {made(503)}, {503}},
    };
    addUser(501, true);
    for (int32_t uid : {503, 504, 505})
        addUser(uid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bubble().calls.clear();
        bubble().failPersonaFor = c.failing;
        lv_user_session_globals().syncBubbleTable = c.table;
        autoLoadSyncBubbleSessions(env_.syncBubble);
        EXPECT_EQ(personasMade(), c.tried);
        EXPECT_EQ(bubbleTable(), c.tableAfter);
    }
}

TEST_F(SyncBubbleLoadTest, TheAutoloadGivesWayToBubblePopHoldersAndSwitches) {
    addUser(501, true);
    addUser(503);
    AppendSyncBubbleSession(503);
    bubble().bubblePopHolders = true;
    autoLoadSyncBubbleSessions(env_.syncBubble);
    bubble().bubblePopHolders = false;
    bubble().inLogout = true;
    autoLoadSyncBubbleSessions(env_.syncBubble);
    EXPECT_TRUE(personasMade().empty());
    EXPECT_TRUE(logged("Returning, sync bubble blocked by bubblepop holders"));
    EXPECT_TRUE(logged("Returning, sync bubble blocked by logout process"));
}

TEST_F(SyncBubbleLoadTest, TheAutoloadLoadsANativeUsersSyncBag) {
    setBootArgs("bubblelaunch_delay=0");
    addUser(501, true);
    auto user = addNativeUser(503);
    ASSERT_EQ(createSyncBagForSyncBubble(user, 503), 0);
    AppendSyncBubbleSession(503);

    startAutoLoadSyncBubbleSessions(env_.syncBubble);
    advance(0);

    EXPECT_EQ(bubble().calls,
              (std::vector<std::string>{"sandbox+503 /private/var/Users/euser2 flag 0", "mount 503",
                                        "persona+503"}));
    EXPECT_EQ(kernelSyncBags(), 1u);
    EXPECT_EQ(lv_user_session_globals().currentSyncBubbleUID, 503);
}

TEST_F(SyncBubbleLoadTest, StopBubbleRequeuesOnlyWithStatusOne) {
    struct Case {
        uint32_t status;
        std::vector<int32_t> table;
    };
    const Case cases[] = {{0, {504}}, {1, {504, 503}}};
    setBootArgs("bubblelaunch_delay=60");
    addUser(501, true);
    addUser(503);
    addUser(504);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        lv_user_session_globals().syncBubbleTable = std::vector<int32_t>{504};
        bubble().calls.clear();
        bubble().bubbleDidPop = 0;
        ASSERT_EQ(load_syncdomain(env_.syncBubble, 503), 0);
        FRLockvaultd server(env_.syncBubble, 77, nullptr);
        server.StopBubbleWithPID(77, 503, c.status);
        drainSessionQueue();
        EXPECT_EQ(bubbleTable(), c.table);
        EXPECT_EQ(lv_user_session_globals().currentSyncBubbleUID, -1);
        EXPECT_EQ(bubble().bubbleDidPop, 1);
        // The autoload was scheduled again.
        advance(60);
        EXPECT_EQ(personasMade().back(), made(504));
    }
}

TEST_F(SyncBubbleLoadTest, CallsNamingAnotherPidChangeNothing) {
    auto user = addUser(503, false, {{kLVUserSessionSyncBootstrapServicesKey, platform::Array{"com.velbin.mail"}}});
    int marked = 0;
    FRLockvaultd server(env_.syncBubble, 77, [&marked] { ++marked; });
    std::optional<platform::Array> answer{platform::Array{}};

    server.fetchBootstrapServiceNameswithPID(78, 503, [&](auto list) { answer = list; });
    server.removeBootstrapServiceName("com.velbin.mail", 78, 503);
    server.StopBubbleWithPID(78, 503, 1);
    drainSessionQueue();
    EXPECT_FALSE(answer);
    EXPECT_EQ(marked, 0);
    EXPECT_TRUE(bubble().calls.empty());
    EXPECT_TRUE(user->count(kLVUserSessionSyncBootstrapServicesKey));

    server.fetchBootstrapServiceNameswithPID(77, 503, [&](auto list) { answer = list; });
    server.removeBootstrapServiceName("com.velbin.mail", 77, 503);
    drainSessionQueue();
    EXPECT_EQ(answer, (std::optional<platform::Array>{platform::Array{"com.velbin.mail"}}));
    EXPECT_EQ(marked, 2);
    EXPECT_FALSE(user->count(kLVUserSessionSyncBootstrapServicesKey));
}

} // namespace lockvaultd::testing
