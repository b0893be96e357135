#include "keybag/service/LVOperations.h"
#include "platform/foundation/DevicePath.h"
#include "platform/notify/Notify.h"
#include "tests/keybag/sessions/SessionTableFixture.h"
#include "tests/keybag/support/KeybagOperationCall.h"

#include <cerrno>
#include <sys/stat.h>

namespace lockvaultd::testing {
namespace {

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;

class SessionTableOperationsTest : public SessionTableFixture {
protected:
    // Runs the work and checks it answered exactly once.
    template <class F, class... A> OperationResult run(F work, A&&... arguments) const {
        LVCaller caller;
        caller.environment = &env_;
        return runOperation(work, caller, std::forward<A>(arguments)...);
    }

    bool exists(const char* devicePath) const {
        struct stat st {};
        return ::stat(platform::DevicePath(devicePath).c_str(), &st) == 0;
    }
};

TEST_F(SessionTableOperationsTest, GetAttributesAnswersTheNamedRecord) {
    addRecord(503, {{kQLVUserSessionUUIDKey, "U-3"}});
    auto found = run(ops::getUserSessionAttributes, Dictionary{{kQLVUserSessionUUIDKey, "U-3"}});
    EXPECT_EQ(found.error, 0);
    ASSERT_EQ(found.values.size(), 1u);
    EXPECT_EQ(found.values[0], Value(*findUsersessionByUID(503)));

    for (const ops::Dict& options :
         {ops::Dict(Dictionary{{kQLVUserSessionIDKey, 509}}), ops::Dict(),
          ops::Dict(Dictionary{{kQLVUserSessionIDKey, "503"}})}) {
        auto missing = run(ops::getUserSessionAttributes, options);
        EXPECT_EQ(missing.error, 22);
        EXPECT_EQ(missing.values, Array{Value()});
    }
    EXPECT_TRUE(logged("getUserSessionAttributes: could not find the requested session"));
}

int gRefreshed = 0;

TEST_F(SessionTableOperationsTest, SpaceFiguresRefreshOnlyWhereTheHomeIsReachable) {
    env_.volumes.refreshSpaceFigures = [](Dictionary& record) {
        ++gRefreshed;
        record[kQLVUserSessionQuotaUsedKey] = int64_t(42);
    };
    addRecord(503, {{kQLVUserSessionForegroundKey, true}});
    addRecord(504);
    addRecord(505);
    struct Case {
        const char* name;
        bool native;
        int32_t uid;
        bool refreshed;
    };
    const Case cases[] = {
        {"no user volumes: everyone", false, 504, true},
        {"user volumes: the one in front", true, 503, true},
        {"user volumes: the sync-bubble user", true, 505, true},
        {"user volumes: anyone else is left as stored", true, 504, false},
    };
    lv_user_session_globals().currentSyncBubbleUID = 505;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gRefreshed = 0;
        lv_user_session_globals().isNative = c.native;
        auto result = run(ops::getUserSessionAttributes, Dictionary{{kQLVUserSessionIDKey, c.uid}});
        ASSERT_EQ(result.error, 0);
        EXPECT_EQ(gRefreshed, c.refreshed ? 1 : 0);
        EXPECT_EQ(result.values[0].find(kQLVUserSessionQuotaUsedKey) != nullptr, c.refreshed);
        findUsersessionByUID(c.uid)->erase(kQLVUserSessionQuotaUsedKey);
    }
}

TEST_F(SessionTableOperationsTest, SetAttributesCopiesWhatIsSettableAndPosts) {
    auto r = addRecord(503, {{kQLVUserSessionNameKey, "Ann"}, {kQLVUserSessionDisabledKey, false}});
    int token = 0;
    ASSERT_EQ(notify_register_check(kLockvaultUserChangedNotificationToken, &token), 0u);
    int posted = 0;
    notify_check(token, &posted);

    Dictionary request{
        {kQLVUserSessionIDKey, 503},
        {kQLVUserSessionDisabledKey, true},
        {kQLVUserSessionFirstNameKey, int64_t(7)}, // wrong type: skipped
        {kQLVUserSessionOpaqueDataKey, Data{9, 9}},
        {kQLVUserSessionCloudLoginTimeStampKey, platform::Date(100)},
        {kQLVUserSessionShortNameKey, "intruder"}, // not settable
        {kQLVUserSessionForegroundKey, true},      // not settable
    };
    auto result = run(ops::setUserSessionAttributes, request);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(r->at(kQLVUserSessionDisabledKey), Value(true));
    EXPECT_EQ(r->at(kQLVUserSessionOpaqueDataKey), Value(Data{9, 9}));
    EXPECT_EQ(r->at(kQLVUserSessionCloudLoginTimeStampKey), Value(platform::Date(100)));
    EXPECT_EQ(r->at(kQLVUserSessionNameKey), Value("Ann"));
    EXPECT_EQ(r->count(kQLVUserSessionFirstNameKey), 0u);
    EXPECT_EQ(r->at(kQLVUserSessionShortNameKey), Value("euser2"));
    EXPECT_EQ(r->count(kQLVUserSessionForegroundKey), 0u);
    EXPECT_EQ(result.values, Array{Value(*r)});
    EXPECT_TRUE(logged("expected key QLVUserSessionLastName to be present"));
    notify_check(token, &posted);
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(exists(kLVUserSessionFile)); // changes are saved by whoever saves next

    auto missing = run(ops::setUserSessionAttributes, Dictionary{{kQLVUserSessionIDKey, 600}});
    EXPECT_EQ(missing.error, 22);
    notify_cancel(token);
}

TEST_F(SessionTableOperationsTest, ForegroundAttributes) {
    auto none = run(ops::foregroundUserSessionAttributesWithReply);
    EXPECT_EQ(none.error, 22);
    EXPECT_TRUE(logged("Did not find any session in UserSessionConfigured"));
    addRecord(503);
    auto front = addRecord(504, {{kQLVUserSessionForegroundKey, true}});
    auto found = run(ops::foregroundUserSessionAttributesWithReply);
    EXPECT_EQ(found.error, 0);
    EXPECT_EQ(found.values, Array{Value(*front)});
}

TEST_F(SessionTableOperationsTest, ListsOfIDsAndLeastRecentlyUsed) {
    EXPECT_EQ(run(ops::listAllUserSessionIDsWithAReply).values, Array{Value()});
    EXPECT_EQ(run(ops::userSessionLRUInfoWithReply).values, Array{Value()});
    addRecord(502);
    addRecord(503);
    AppendLRUSession(503);
    AppendLRUSession(502);
    auto ids = run(ops::listAllUserSessionIDsWithAReply);
    EXPECT_EQ(ids.error, 0);
    EXPECT_EQ(ids.values, (Array{Value(Array{502, 503})}));
    EXPECT_EQ(run(ops::userSessionLRUInfoWithReply).values, (Array{Value(Array{503, 502})}));
    EXPECT_TRUE(logged("listAllUserSessionIDsWithAReply: Start"));
    EXPECT_TRUE(logged("listAllUserSessionIDsWithAReply: End"));
}

TEST_F(SessionTableOperationsTest, BlobsAreStoredReadAndDeleted) {
    struct Case {
        const char* name;
        const char* path;
        void (*retrieve)(const LVCaller&, LVDataReply);
        void (*remove)(const LVCaller&, LVErrorReply);
    };
    const Case cases[] = {
        {"switch context", kLVNextSessionOpaqueFile, ops::retrieveUserSessionBlobwithReply,
         ops::deleteUserSessionBlobwithReply},
        {"secure backup", kLVNextSessionZRBOpaqueFile,
         ops::retrieveUserSessionSecureBackupBlobwithReply,
         ops::deleteUserSessionSecureBlobwithReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto absent = run(c.retrieve);
        EXPECT_EQ(absent.error, 5);
        EXPECT_EQ(absent.values, Array{Value()});
        EXPECT_EQ(run(c.remove).error, ENOENT);

        ASSERT_TRUE(enCryptOpaqueStuff(Data{4, 5, 6}, c.path));
        auto present = run(c.retrieve);
        EXPECT_EQ(present.error, 0);
        EXPECT_EQ(present.values, Array{Value(Data{4, 5, 6})});
        EXPECT_EQ(run(c.remove).error, 0);
        EXPECT_FALSE(exists(c.path));
    }
}

TEST_F(SessionTableOperationsTest, SecureBackupBlobIsStoredAsGiven) {
    Data record(200, 0x33);
    EXPECT_EQ(run(ops::setUserSessionSecureBackupBlob, record).error, 0);
    EXPECT_EQ(deCryptOpaqueStuff(kLVNextSessionZRBOpaqueFile), std::optional<Data>(record));
    EXPECT_FALSE(exists(kLVNextSessionOpaqueFile));

    EXPECT_EQ(run(ops::setUserSessionSecureBackupBlob, std::nullopt).error, 5);
    EXPECT_EQ(deCryptOpaqueStuff(kLVNextSessionZRBOpaqueFile), std::optional<Data>(record));
}

// Migration is not supported; its path is still converted, and a failure to is logged.
TEST_F(SessionTableOperationsTest, MigrationIsRefusedAndAPathThatDoesNotConvertIsLogged) {
    constexpr const char* kLine = "QLV: failed to convert filepath string";
    struct Case {
        const char* name;
        ops::String path;
        bool logs;
    };
    const Case cases[] = {
        {"a path", std::string("/private/var/mobile/Old"), false},
        {"no path", std::nullopt, true},
        {"a path with a NUL", std::string("/private/var\0/x", 16), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run(ops::migrateUserSession, Dictionary{{kQLVUserSessionIDKey, 503}}, c.path,
                          LVSecret{}, std::nullopt);
        EXPECT_EQ(result.error, 45);
        EXPECT_EQ(result.values, Array{Value()});
        EXPECT_EQ(logged(kLine), c.logs);
        EXPECT_TRUE(logged("migrateUserSession is not supported on the platform"));
    }
}

} // namespace
} // namespace lockvaultd::testing
