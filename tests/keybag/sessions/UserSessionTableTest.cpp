#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "tests/keybag/sessions/SessionTableFixture.h"

#include <atomic>

namespace lockvaultd::testing {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

class UserSessionTableTest : public SessionTableFixture {};

TEST_F(UserSessionTableTest, LookUpsHandOutTheLiveRecord) {
    addRecord(503, {{kQLVUserSessionUUIDKey, "U-3"}, {kQLVUserSessionNameKey, "Ann"}});
    auto front = addRecord(504, {{kQLVUserSessionUUIDKey, "U-4"},
                                 {kQLVUserSessionNameKey, "Bo"},
                                 {kQLVUserSessionForegroundKey, true}});
    EXPECT_EQ(findUsersessionByUID(504), front);
    EXPECT_EQ(findUsersessionByUUID("U-4"), front);
    EXPECT_EQ(findUsersessionByName("Bo"), front);
    EXPECT_EQ(findUsersessionByForeground(), front);
    EXPECT_EQ(findCurrentForegroundID(), 504);
    EXPECT_EQ(findUsersessionByUID(505), nullptr);

    (*findUsersessionByUID(503))[kQLVUserSessionDisabledKey] = true;
    EXPECT_TRUE(
        dict_get_bool(*lv_user_session_globals().userSessionTable[0], kQLVUserSessionDisabledKey));
}

TEST_F(UserSessionTableTest, UnusableEntriesAreSkipped) {
    auto& table = lv_user_session_globals().userSessionTable;
    table.push_back(nullptr);
    table.push_back(std::make_shared<Dictionary>(Dictionary{{kQLVUserSessionIDKey, "503"}}));
    auto good = addRecord(503, {{kQLVUserSessionUUIDKey, "U"}});
    EXPECT_EQ(findUsersessionByUID(503), good);
    EXPECT_EQ(findUsersessionByUUID("U"), good);
    EXPECT_TRUE(logged("got NULL dictionary"));
    EXPECT_TRUE(logged("Found problem with conversion with index 1"));
    EXPECT_EQ(findAllUserSessionIDs(), (Array{-1, -1, 503}));
}

TEST_F(UserSessionTableTest, RequestNamesARecordByUIDThenUUIDThenName) {
    auto a = addRecord(503, {{kQLVUserSessionUUIDKey, "U-3"}, {kQLVUserSessionNameKey, "Ann"}});
    auto b = addRecord(504, {{kQLVUserSessionUUIDKey, "U-4"}, {kQLVUserSessionNameKey, "Bo"}});
    struct Case {
        const char* name;
        Dictionary request;
        LVSessionRecord expected;
    };
    const Case cases[] = {
        {"uid wins over uuid", {{kQLVUserSessionIDKey, 503}, {kQLVUserSessionUUIDKey, "U-4"}}, a},
        {"a uid no record has finds none even with a good uuid",
         {{kQLVUserSessionIDKey, 509}, {kQLVUserSessionUUIDKey, "U-4"}},
         nullptr},
        {"uuid wins over name",
         {{kQLVUserSessionUUIDKey, "U-4"}, {kQLVUserSessionNameKey, "Ann"}},
         b},
        {"name", {{kQLVUserSessionNameKey, "Ann"}}, a},
        {"a uid that is no number", {{kQLVUserSessionIDKey, "503"}}, nullptr},
        {"a uuid that is no string", {{kQLVUserSessionUUIDKey, 4}}, nullptr},
        {"a name that is no string", {{kQLVUserSessionNameKey, true}}, nullptr},
        {"nothing to go by", {{kQLVUserSessionShortNameKey, "euser2"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copyUserSessionWithOptions(c.request), c.expected);
    }
    EXPECT_TRUE(logged("Error: USESSION_SET_UID was set but no UserSessionID was given!"));
    EXPECT_EQ(shortNameForUser({{kQLVUserSessionIDKey, 504}}), "euser3");
    EXPECT_EQ(shortNameForUser({{kQLVUserSessionIDKey, 600}}), std::nullopt);
}

TEST_F(UserSessionTableTest, ShortNamesCountFromTheMobileUser) {
    EXPECT_EQ(shortNameForUID(502), "euser1");
    EXPECT_EQ(shortNameForUID(510), "euser9");
    EXPECT_EQ(shortNameForUID(501), "euser501");
}

TEST_F(UserSessionTableTest, AllIDsComeInTableOrderFromTheQueue) {
    EXPECT_EQ(findAllUserSessionIDs(), std::nullopt);
    addRecord(504);
    addRecord(502);
    EXPECT_EQ(findAllUserSessionIDs(), (Array{504, 502}));
}

// The passcode, secure-element and connection queues ask for the foreground uid while the
// session queue grows the table.
TEST_F(UserSessionTableTest, TheForegroundUIDIsReadFromAnyQueue) {
    addRecord(503, {{kQLVUserSessionForegroundKey, true}});
    std::atomic<bool> done{false};
    lv_queues().userSession->async([&done] {
        for (int32_t uid = 600; uid < 800; ++uid)
            AddSessionToTable(record(uid), false);
        done = true;
    });
    int wrong = 0;
    while (!done)
        wrong += findCurrentForegroundID() != 503;
    lv_queues().userSession->sync([] {});
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(findCurrentForegroundID(), 503);
}

TEST_F(UserSessionTableTest, TheTableIsReadOnItsQueueOnly) {
    EXPECT_DEATH(findAllUserSessionIDsOnQueue(), "expected to run on queue");
}

TEST_F(UserSessionTableTest, UIDListsHoldEachUIDOnceInOrderOfLastUse) {
    auto& g = lv_user_session_globals();
    EXPECT_FALSE(g.lruTable.has_value());
    for (int32_t uid : {503, 504, 503, 505})
        AppendLRUSession(uid);
    EXPECT_EQ(g.lruTable, (std::vector<int32_t>{504, 503, 505}));
    RemoveLRUSession(503);
    RemoveLRUSession(600);
    EXPECT_EQ(g.lruTable, (std::vector<int32_t>{504, 505}));

    RemoveSyncBubbleSession(503); // no list yet
    EXPECT_FALSE(g.syncBubbleTable.has_value());
    for (int32_t uid : {506, 503, 506})
        AppendSyncBubbleSession(uid);
    EXPECT_EQ(g.syncBubbleTable, (std::vector<int32_t>{503, 506}));
}

TEST_F(UserSessionTableTest, ClearingSyncStateTouchesOnlyTheSyncKeys) {
    Dictionary syncState{{kLVUserSessionSyncBootstrapServicesKey, Array{"svc"}},
                         {kLVUserSessionSyncTasksKey, Array{Dictionary{}}},
                         {kQLVUserSessionDirtyKey, true}};
    auto dirty = addRecord(503, syncState);
    auto clean = addRecord(504);
    AppendSyncBubbleSession(503);
    AppendSyncBubbleSession(504);

    clearSessionSyncState(nullptr, 503);
    EXPECT_EQ(dirty->count(kLVUserSessionSyncBootstrapServicesKey), 0u);
    EXPECT_EQ(dirty->count(kLVUserSessionSyncTasksKey), 0u);
    EXPECT_EQ(dirty->at(kQLVUserSessionDirtyKey), Value(false));
    clearSessionSyncState(clean, -1);
    EXPECT_EQ(clean->count(kQLVUserSessionDirtyKey), 0u);
    EXPECT_EQ(lv_user_session_globals().syncBubbleTable, std::vector<int32_t>{});
}

TEST_F(UserSessionTableTest, AttributesAreCopiedOnlyWithTheirType) {
    using Type = Value::Type;
    Dictionary source{{"s", "text"}, {"n", int64_t(5)}, {"b", true}, {"d", platform::Data{1}}};
    struct Case {
        const char* key;
        Type type;
        bool copied;
    };
    const Case cases[] = {
        {"s", Type::String, true}, {"n", Type::Int, true},        {"b", Type::Bool, true},
        {"d", Type::Data, true},   {"s", Type::Data, false},      {"b", Type::Int, false},
        {"n", Type::Date, false},  {"none", Type::String, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " as " + Value::typeName(c.type));
        Dictionary target{{c.key, "old"}};
        EXPECT_EQ(setUserSessionAttributeOfType(target, source, c.key, c.type), c.copied);
        EXPECT_EQ(target[c.key], c.copied ? source.at(c.key) : Value("old"));
    }
}

} // namespace
} // namespace lockvaultd::testing
