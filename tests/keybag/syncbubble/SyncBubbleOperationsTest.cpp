// The keybag service's sync-bubble operations, as the service hands them their arguments.
#include "keybag/service/LVOperations.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "tests/keybag/support/KeybagOperationCall.h"
#include "tests/keybag/syncbubble/SyncBubbleFixture.h"

namespace lockvaultd::testing {

namespace {

class SyncBubbleOperationsTest : public SyncBubbleFixture {
protected:
    template <class F, class... A> OperationResult run(F work, A&&... arguments) const {
        LVCaller caller;
        caller.environment = &env_;
        return runOperation(work, caller, std::forward<A>(arguments)...);
    }
};

} // namespace

TEST_F(SyncBubbleOperationsTest, ServiceSourcesNeedASessionAndAName) {
    addUser(503, true);
    struct Case {
        const char* name;
        void (*work)(const LVCaller&, ops::String, int64_t, LVErrorReply);
        const char* service;
        int64_t uid;
        int error;
        platform::Array listed; // the services of 503 afterwards
    };
    const Case cases[] = {
        {"add", ops::addSyncServiceSource, "com.velbin.mail", 503, 0, {"com.velbin.mail"}},
        {"add to no session", ops::addSyncServiceSource, "com.velbin.notes", 509, -1,
         {"com.velbin.mail"}},
        {"add without a name", ops::addSyncServiceSource, "", 503, -1, {"com.velbin.mail"}},
        {"remove from no session", ops::removeSyncServiceSource, "com.velbin.mail", 509, -1,
         {"com.velbin.mail"}},
        {"remove", ops::removeSyncServiceSource, "com.velbin.mail", 503, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.work, std::string(c.service), c.uid).error, c.error);
        auto listed = run(ops::listSyncServiceSourcesForUserSession,
                          platform::Dictionary{{kQLVUserSessionIDKey, 503}});
        EXPECT_EQ(listed.error, c.listed.empty() ? -1 : 0);
        if (!c.listed.empty()) {
            EXPECT_EQ(listed.values, (platform::Array{platform::Value(c.listed)}));
        }
    }
}

TEST_F(SyncBubbleOperationsTest, BubbleUsersAreListedAndCleared) {
    EXPECT_EQ(run(ops::listSyncBubbleUserswithReply).values, (platform::Array{platform::Value()}));
    EXPECT_EQ(run(ops::clearSyncBubbleUserswithReply).error, -1);

    AppendSyncBubbleSession(503);
    AppendSyncBubbleSession(504);
    EXPECT_EQ(run(ops::listSyncBubbleUserswithReply).values,
              (platform::Array{platform::Value(platform::Array{503, 504})}));
    EXPECT_EQ(run(ops::clearSyncBubbleUserswithReply).error, 0);
    EXPECT_FALSE(lv_user_session_globals().syncBubbleTable);
    EXPECT_TRUE(logged("CLEARED THE SYNC BUBBLE LIST"));
}

TEST_F(SyncBubbleOperationsTest, StartAndStopReportTheBubble) {
    addUser(503);
    EXPECT_EQ(run(ops::startUserSyncBubble, int64_t(509)).error, -1);
    EXPECT_EQ(run(ops::startUserSyncBubble, int64_t(503)).error, 0);
    EXPECT_EQ(run(ops::currentSyncBubbleIDwithReply).values, (platform::Array{503}));
    EXPECT_EQ(run(ops::stoptUserSyncBubble, int64_t(503)).error, 0);
    EXPECT_EQ(run(ops::currentSyncBubbleIDwithReply).values, (platform::Array{-1}));
    EXPECT_TRUE(bubble().has("persona-503 notify 1"));
}

} // namespace lockvaultd::testing
