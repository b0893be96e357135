// Sync bags: made for a user, attached when its bubble starts, and dropped when no services
// are pending, taking the key store's sync bags with the last one.
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVPropertyListFiles.h"
#include "keybag/syncbubble/LVSyncBag.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "tests/keybag/syncbubble/SyncBubbleFixture.h"

namespace lockvaultd::testing {

namespace {

class SyncBagTest : public SyncBubbleFixture {
protected:
    // A native user whose sync bag was made and stored.
    LVSessionRecord userWithSyncBag(int32_t uid) {
        auto user = addNativeUser(uid);
        EXPECT_EQ(createSyncBagForSyncBubble(user, uid), 0);
        return user;
    }
};

bool hasSyncBag(const LVSessionRecord& record) {
    return dict_get_bool(*record, kLVUserSessionHasSyncBagKey);
}

} // namespace

TEST_F(SyncBagTest, CreationStoresTheBagOnceUnderTheUid) {
    auto user = userWithSyncBag(503);
    EXPECT_TRUE(hasSyncBag(user));
    auto file = syncBagFile();
    ASSERT_TRUE(file.count("503"));
    EXPECT_FALSE(file.at("503").asData().empty());

    EXPECT_EQ(createSyncBagForSyncBubble(user, 503), -1);
    EXPECT_TRUE(logged("SyncBag exists, skipping..."));
}

TEST_F(SyncBagTest, CreationWithoutASessionBagFails) {
    auto user = addUser(503);
    EXPECT_NE(createSyncBagForSyncBubble(user, 503), 0);
    EXPECT_FALSE(hasSyncBag(user));
    EXPECT_FALSE(syncBagFileExists());
}

TEST_F(SyncBagTest, StartingTheBubbleAttachesTheSyncBag) {
    userWithSyncBag(503);
    ASSERT_EQ(kernelSyncBags(), 0u);
    EXPECT_EQ(load_syncdomain(env_.syncBubble, 503), 0);
    EXPECT_EQ(kernelSyncBags(), 1u);
    EXPECT_TRUE(logged("SyncBag loaded and unlocked"));
    EXPECT_EQ(bubble().starting("mount"), std::vector<std::string>{"mount 503"});
}

TEST_F(SyncBagTest, StoppingKeepsOrDropsTheBagByPendingServices) {
    struct Case {
        const char* name;
        bool servicesPending;
        bool otherUserHasBag;
        std::vector<std::string> entriesLeft; // empty: the file is gone
        bool invalidated;
    };
    const Case cases[] = {
        // The invalidation is read from the log, so the case that logs it comes last.
        {"services pending", true, false, {"503"}, false},
        {"another user's bag stays", false, true, {"504"}, false},
        {"last bag", false, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_reset_user_session_globals();
        ::unlink(hostPath(kLVUserSyncBagFile).c_str());
        auto user = userWithSyncBag(503);
        if (c.otherUserHasBag)
            userWithSyncBag(504);
        if (c.servicesPending)
            (*user)[kLVUserSessionSyncBootstrapServicesKey] = platform::Array{"com.velbin.mail"};
        ASSERT_EQ(load_syncdomain(env_.syncBubble, 503), 0);
        ASSERT_EQ(kernelSyncBags(), 1u);

        EXPECT_EQ(unload_syncdomain(env_.syncBubble, 503, 1), 0);

        std::vector<std::string> left;
        for (const auto& [uid, bytes] : syncBagFile())
            left.push_back(uid);
        EXPECT_EQ(left, c.entriesLeft);
        EXPECT_EQ(syncBagFileExists(), !c.entriesLeft.empty());
        EXPECT_EQ(hasSyncBag(user), c.servicesPending);
        EXPECT_EQ(kernelSyncBags(), 0u);
        EXPECT_EQ(logged("XXXXXXXXXXXXXXXX INVALIDATED ALL SYNCBAGS XXXXXXXXXXXXXXXX"),
                  c.invalidated);
    }
}

TEST_F(SyncBagTest, LastRemovalInvalidatesEveryLoadedSyncBag) {
    userWithSyncBag(503);
    auto other = userWithSyncBag(504);
    ASSERT_EQ(load_syncdomain(env_.syncBubble, 503), 0);
    // 503's entry goes without unloading anything: the bag stays attached in the key store.
    auto user = findUsersessionByUID(503);
    ASSERT_EQ(removeSyncBagForSyncBubble(user, 503, false), 0);
    ASSERT_EQ(kernelSyncBags(), 1u);

    EXPECT_EQ(removeSyncBagForSyncBubble(other, 504, false), 0);
    EXPECT_FALSE(syncBagFileExists());
    EXPECT_EQ(kernelSyncBags(), 0u);
}

TEST_F(SyncBagTest, ARefusedSyncBagIsRemovedAndTheStartUndone) {
    auto user = userWithSyncBag(503);
    ASSERT_EQ(store_binary_dict({{"503", platform::Data{1, 2, 3}}}, kLVUserSyncBagFile), 0);

    EXPECT_EQ(load_syncdomain(env_.syncBubble, 503), -1);

    EXPECT_FALSE(hasSyncBag(user));
    EXPECT_FALSE(syncBagFileExists());
    EXPECT_TRUE(bubble().has("unmount 503 flags 0"));
    EXPECT_TRUE(bubble().has("sandbox-503"));
    EXPECT_TRUE(bubble().starting("persona").empty());
    EXPECT_EQ(lv_user_session_globals().currentSyncBubbleUID, -1);
}

TEST_F(SyncBagTest, AMissingEntryResetsTheFlag) {
    struct Case {
        const char* name;
        platform::Dictionary file; // empty: no file
        int removal;
    };
    const Case cases[] = {
        {"no file", {}, 0},
        {"no entry for the uid", {{"504", platform::Data{1}}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(hostPath(kLVUserSyncBagFile).c_str());
        if (!c.file.empty()) {
            ASSERT_EQ(store_binary_dict(c.file, kLVUserSyncBagFile), 0);
        }
        auto user = addUser(503, false, {{kLVUserSessionHasSyncBagKey, true}});
        EXPECT_EQ(removeSyncBagForSyncBubble(user, 503, false), c.removal);
        EXPECT_FALSE(hasSyncBag(user));
        lv_reset_user_session_globals();
    }
}

TEST_F(SyncBagTest, SwitchingAwayDropsTheBagOnlyWithoutPendingServices) {
    struct Case {
        const char* name;
        bool services;
        bool bagLeft;
    };
    const Case cases[] = {{"no services", false, false}, {"services pending", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_reset_user_session_globals();
        auto user = userWithSyncBag(503);
        (*user)[kQLVUserSessionForegroundKey] = true;
        lv_note_foreground_change();
        if (c.services)
            (*user)[kLVUserSessionSyncBootstrapServicesKey] = platform::Array{"com.velbin.mail"};
        attemptSyncBagRemoval();
        EXPECT_EQ(hasSyncBag(user), c.bagLeft);
        EXPECT_EQ(syncBagFile().count("503") == 1, c.bagLeft);
    }
}

TEST_F(SyncBagTest, TheLoginWindowHasNoBagToDrop) {
    addUser(kLVLoginWindowUID, true, {{kLVUserSessionHasSyncBagKey, true}});
    attemptSyncBagRemoval();
    EXPECT_TRUE(logged("NO SYNCBAG TO REMOVE FOR SIGNINPANE"));
}

} // namespace lockvaultd::testing
