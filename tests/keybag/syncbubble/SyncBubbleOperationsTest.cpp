// The keybag service's sync-bubble operations, as the service hands them their arguments.
#include "keybag/service/LVOperations.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "tests/keybag/syncbubble/SyncBubbleFixture.h"

namespace lockvaultd::testing {

namespace {

class SyncBubbleOperationsTest : public SyncBubbleFixture {
protected:
    LVOperationResult run(ops::Work* work, platform::Array arguments) const {
        LVOperationRequest request;
        request.environment = &env_;
        request.arguments = std::move(arguments);
        LVOperationResult result{{}, 12345};
        work(request, [&result](LVOperationResult r) { result = std::move(r); });
        return result;
    }
};

} // namespace

TEST_F(SyncBubbleOperationsTest, ServiceSourcesNeedASessionAndAName) {
    addUser(503, true);
    struct Case {
        const char* name;
        ops::Work* work;
        platform::Array arguments;
        int error;
        platform::Array listed; // the services of 503 afterwards
    };
    const Case cases[] = {
        {"add", ops::addSyncServiceSource, {"com.velbin.mail", 503}, 0, {"com.velbin.mail"}},
        {"add to no session", ops::addSyncServiceSource, {"com.velbin.notes", 509}, -1,
         {"com.velbin.mail"}},
        {"add without a name", ops::addSyncServiceSource, {"", 503}, -1, {"com.velbin.mail"}},
        {"remove from no session", ops::removeSyncServiceSource, {"com.velbin.mail", 509}, -1,
         {"com.velbin.mail"}},
        {"remove", ops::removeSyncServiceSource, {"com.velbin.mail", 503}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.work, c.arguments).error, c.error);
        auto listed = run(ops::listSyncServiceSourcesForUserSession,
                          {platform::Dictionary{{kQLVUserSessionIDKey, 503}}});
        EXPECT_EQ(listed.error, c.listed.empty() ? -1 : 0);
        if (!c.listed.empty()) {
            EXPECT_EQ(listed.values, (platform::Array{platform::Value(c.listed)}));
        }
    }
}

TEST_F(SyncBubbleOperationsTest, BubbleUsersAreListedAndCleared) {
    EXPECT_EQ(run(ops::listSyncBubbleUserswithReply, {}).values, (platform::Array{platform::Value()}));
    EXPECT_EQ(run(ops::clearSyncBubbleUserswithReply, {}).error, -1);

    AppendSyncBubbleSession(503);
    AppendSyncBubbleSession(504);
    EXPECT_EQ(run(ops::listSyncBubbleUserswithReply, {}).values,
              (platform::Array{platform::Value(platform::Array{503, 504})}));
    EXPECT_EQ(run(ops::clearSyncBubbleUserswithReply, {}).error, 0);
    EXPECT_FALSE(lv_user_session_globals().syncBubbleTable);
    EXPECT_TRUE(logged("CLEARED THE SYNC BUBBLE LIST"));
}

TEST_F(SyncBubbleOperationsTest, StartAndStopReportTheBubble) {
    addUser(503);
    EXPECT_EQ(run(ops::startUserSyncBubble, {509}).error, -1);
    EXPECT_EQ(run(ops::startUserSyncBubble, {503}).error, 0);
    EXPECT_EQ(run(ops::currentSyncBubbleIDwithReply, {}).values, (platform::Array{503}));
    EXPECT_EQ(run(ops::stoptUserSyncBubble, {503}).error, 0);
    EXPECT_EQ(run(ops::currentSyncBubbleIDwithReply, {}).values, (platform::Array{-1}));
    EXPECT_TRUE(bubble().has("persona-503 notify 1"));
}

} // namespace lockvaultd::testing
