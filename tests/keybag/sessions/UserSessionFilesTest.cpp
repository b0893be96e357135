#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/sessions/LVPasswdTable.h"
#include "platform/foundation/PropertyList.h"
#include "tests/keybag/sessions/SessionTableFixture.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

namespace lockvaultd::testing {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

class UserSessionFilesTest : public SessionTableFixture {
protected:
    std::string fileBytes() const {
        std::ifstream in(hostPath(kLVUserSessionFile), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<int32_t> tableUIDs() const {
        std::vector<int32_t> uids;
        for (const auto& r : lv_user_session_globals().userSessionTable)
            uids.push_back(dict_get_int(*r, kQLVUserSessionIDKey));
        return uids;
    }

    static Dictionary fileWithRecords(const std::vector<int32_t>& uids) {
        Array records;
        for (int32_t uid : uids)
            records.push_back(Value(*record(uid)));
        return Dictionary{{kLVSessionFileNumEntriesKey, int32_t(uids.size())},
                          {kLVSessionFileBlobKey, plistData(Value(records))},
                          {kLVSessionFilePushwellIDKey, int64_t(3)},
                          {kLVSessionFileVolumeTypeKey, kQLVUserSessionLayerfsPlusVolume}};
    }
};

TEST_F(UserSessionFilesTest, SavedStateLoadsBackWhole) {
    addRecord(kLVLoginWindowUID, {{kQLVUserSessionLoginUserKey, true}});
    addRecord(503, {{kQLVUserSessionForegroundKey, true}});
    auto& g = lv_user_session_globals();
    g.pushwellID = 7;
    g.maxUsers = 3;
    g.eachUserSize = 700;
    g.networkBG = 1;
    g.volumeType = kQLVUserSessionStratafsConvertedVolume;
    AppendSyncBubbleSession(504);
    AppendLRUSession(502);
    AppendLRUSession(503);

    ASSERT_TRUE(SaveAllUserSessions());
    Dictionary file = sessionFile();
    EXPECT_EQ(file[kLVSessionFileNumEntriesKey], Value(2));
    EXPECT_EQ(file[kLVSessionFileSyncEntriesKey], Value(1));
    EXPECT_EQ(file[kLVSessionFileLRUEntriesKey], Value(2));
    EXPECT_EQ(blobRecords(file).size(), 2u);

    lv_reset_user_session_globals();
    ASSERT_TRUE(LoadAllUserSessions(env_.volumes, false));
    EXPECT_EQ(tableUIDs(), (std::vector<int32_t>{502, 503}));
    EXPECT_EQ(findCurrentForegroundID(), 503);
    EXPECT_EQ(g.pushwellID, 7);
    EXPECT_EQ(g.maxUsers, 3);
    EXPECT_EQ(g.eachUserSize, 700);
    EXPECT_EQ(g.networkBG, 1);
    EXPECT_EQ(g.volumeType, std::optional<std::string>(kQLVUserSessionStratafsConvertedVolume));
    EXPECT_TRUE(g.isStratafs);
    EXPECT_FALSE(g.isNative);
    EXPECT_EQ(g.syncBubbleTable, (std::vector<int32_t>{504}));
    EXPECT_EQ(g.lruTable, (std::vector<int32_t>{502, 503}));
}

TEST_F(UserSessionFilesTest, DefaultsLeaveTheirKeysOut) {
    addRecord(503);
    ASSERT_TRUE(SaveAllUserSessions());
    Dictionary file = sessionFile();
    for (const char* key :
         {kLVSessionFileVolumeTypeKey, kLVSessionFileMaxUserKey, kLVSessionFileMaxUserSizeKey,
          kLVSessionFileNetworkBGKey, kLVSessionFileSyncEntriesKey, kLVSessionFileSyncBlobKey,
          kLVSessionFileLRUEntriesKey, kLVSessionFileLRUBlobKey}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(file.count(key), 0u);
    }
    EXPECT_EQ(file.count(kLVSessionFilePushwellIDKey), 1u);
}

TEST_F(UserSessionFilesTest, EmptyTableLeavesTheFileAlone) {
    addRecord(503);
    ASSERT_TRUE(SaveAllUserSessions());
    std::string before = fileBytes();
    lv_reset_user_session_globals();
    EXPECT_FALSE(SaveAllUserSessions());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(logged("No UserSessions"));
}

// The write stops part of the way through (the file-size limit cuts it short): the save
// reports failure and the old file is whole.
TEST_F(UserSessionFilesTest, InterruptedWriteKeepsTheOldFile) {
    addRecord(503);
    ASSERT_TRUE(SaveAllUserSessions());
    std::string before = fileBytes();
    ASSERT_GT(before.size(), 0u);
    for (int32_t uid = 504; uid < 520; ++uid)
        addRecord(uid, {{kQLVUserSessionOpaqueDataKey, platform::Data(512, 0x5a)}});

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved_ok = SaveAllUserSessions();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(logged("failed to write diskSaveUserSessions dict"));
    lv_reset_user_session_globals();
    ASSERT_TRUE(LoadAllUserSessions(env_.volumes, false));
    EXPECT_EQ(tableUIDs(), (std::vector<int32_t>{503}));
}

TEST_F(UserSessionFilesTest, RecordsAreFilteredAndCounted) {
    struct Case {
        const char* name;
        int32_t numEntries;
        Array blob;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"system uids are dropped",
         4,
         {Value(*record(0)), Value(*record(501)), Value(*record(503)), Value(*record(502))},
         {503, 502}},
        {"entries that are no records are skipped",
         3,
         {Value("503"), Value(*record(504)), Value(int64_t(505))},
         {504}},
        {"only the counted entries load", 1, {Value(*record(503)), Value(*record(504))}, {503}},
        {"a count above the entries loads what there is", 9, {Value(*record(503))}, {503}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv_reset_user_session_globals();
        Dictionary file = fileWithRecords({});
        file[kLVSessionFileNumEntriesKey] = c.numEntries;
        file[kLVSessionFileBlobKey] = plistData(Value(c.blob));
        writeSessionFile(file);
        EXPECT_TRUE(LoadAllUserSessions(env_.volumes, false));
        EXPECT_EQ(tableUIDs(), c.expected);
    }
}

// A file whose records cannot be read must not cost the sessions already loaded.
TEST_F(UserSessionFilesTest, UnreadableRecordsKeepTheTable) {
    struct Case {
        const char* name;
        std::optional<Value> numEntries; // none: key absent
        std::optional<Value> blob;
    };
    const Case cases[] = {
        {"no count", std::nullopt, plistData(Value(Array{Value(*record(503))}))},
        {"a negative count", Value(-2), plistData(Value(Array{Value(*record(503))}))},
        {"no blob", Value(1), std::nullopt},
        {"a blob that is no property list", Value(1), Value(platform::Data{1, 2, 3})},
        {"a blob that is no array", Value(1), plistData(Value(*record(503)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv_reset_user_session_globals();
        addRecord(505);
        Dictionary file = fileWithRecords({});
        file.erase(kLVSessionFileNumEntriesKey);
        file.erase(kLVSessionFileBlobKey);
        if (c.numEntries)
            file[kLVSessionFileNumEntriesKey] = *c.numEntries;
        if (c.blob)
            file[kLVSessionFileBlobKey] = *c.blob;
        writeSessionFile(file);
        EXPECT_FALSE(LoadAllUserSessions(env_.volumes, false));
        EXPECT_EQ(tableUIDs(), (std::vector<int32_t>{505}));
    }
}

TEST_F(UserSessionFilesTest, ZeroEntriesLoadsTheRestButReportsFailure) {
    addRecord(505);
    Dictionary file = fileWithRecords({503});
    file[kLVSessionFileNumEntriesKey] = 0;
    file[kLVSessionFileMaxUserKey] = 4;
    file[kLVSessionFileMaxUserSizeKey] = int64_t(900);
    file[kLVSessionFileNetworkBGKey] = 2;
    file[kLVSessionFileLRUEntriesKey] = 1;
    file[kLVSessionFileLRUBlobKey] = plistData(Value(Array{503}));
    file[kLVSessionFileSyncEntriesKey] = 1;
    file[kLVSessionFileSyncBlobKey] = plistData(Value(Array{504}));
    file[kLVSessionFileVolumeTypeKey] = kQLVUserSessionStratafsNativeVolume;
    writeSessionFile(file);

    EXPECT_FALSE(LoadAllUserSessions(env_.volumes, false));
    const auto& g = lv_user_session_globals();
    EXPECT_EQ(tableUIDs(), (std::vector<int32_t>{505}));
    EXPECT_EQ(g.maxUsers, 4);
    EXPECT_EQ(g.eachUserSize, 900);
    EXPECT_EQ(g.networkBG, 2);
    EXPECT_EQ(g.lruTable, (std::vector<int32_t>{503}));
    EXPECT_EQ(g.syncBubbleTable, (std::vector<int32_t>{504}));
    EXPECT_TRUE(g.isNative);
    EXPECT_EQ(g.pushwellID, 3);
}

TEST_F(UserSessionFilesTest, UIDListsDropSystemUIDsAndIgnoreBadCounts) {
    AppendSyncBubbleSession(520);
    Dictionary file = fileWithRecords({503});
    file[kLVSessionFileLRUEntriesKey] = 4;
    file[kLVSessionFileLRUBlobKey] = plistData(Value(Array{501, 503, 0, 504}));
    file[kLVSessionFileSyncEntriesKey] = 0;
    file[kLVSessionFileSyncBlobKey] = plistData(Value(Array{504}));
    writeSessionFile(file);

    ASSERT_TRUE(LoadAllUserSessions(env_.volumes, false));
    const auto& g = lv_user_session_globals();
    EXPECT_EQ(g.lruTable, (std::vector<int32_t>{503, 504}));
    EXPECT_EQ(g.syncBubbleTable, (std::vector<int32_t>{520}));
    EXPECT_TRUE(logged("INVSALID NUMSYNC:0"));
}

TEST_F(UserSessionFilesTest, StoredVolumeTypeSetsTheFlags) {
    struct Case {
        const char* stored;
        const char* type;
        bool stratafs;
        bool native;
    };
    const Case cases[] = {
        {kQLVUserSessionStratafsNativeVolume, kQLVUserSessionStratafsNativeVolume, true, true},
        {kQLVUserSessionStratafsConvertedVolume, kQLVUserSessionStratafsConvertedVolume, true,
         false},
        {kQLVUserSessionLayerfsPlusVolume, kQLVUserSessionLayerfsPlusVolume, false, false},
        {"SomethingElse", kQLVUserSessionLayerfsPlusVolume, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        lv_reset_user_session_globals();
        lv_user_session_globals().isNative = true;
        Dictionary file = fileWithRecords({503});
        file[kLVSessionFileVolumeTypeKey] = c.stored;
        writeSessionFile(file);
        ASSERT_TRUE(LoadAllUserSessions(env_.volumes, false));
        const auto& g = lv_user_session_globals();
        EXPECT_EQ(g.volumeType, std::optional<std::string>(c.type));
        EXPECT_EQ(g.isStratafs, c.stratafs);
        EXPECT_EQ(g.isNative, c.native);
    }
}

std::vector<std::string> gDirStatsHomes;
bool gStratafs = false;

TEST_F(UserSessionFilesTest, MissingVolumeTypeIsFilledInAndWrittenBack) {
    struct Case {
        const char* name;
        bool stratafs;
        bool native;
        const char* type;
        std::optional<bool> needsMount502, needsMount503; // none: key absent
        size_t dirStatsCalls;
    };
    const Case cases[] = {
        {"native", true, true, kQLVUserSessionStratafsNativeVolume, false, true, 0},
        {"converted", true, false, kQLVUserSessionStratafsConvertedVolume, false, false, 2},
        {"older file system", false, false, kQLVUserSessionLayerfsPlusVolume, std::nullopt,
         std::nullopt, 0},
    };
    env_.volumes.isStratafsDevice = [] { return gStratafs; };
    env_.volumes.maintainDirStats = [](const std::string& home) {
        gDirStatsHomes.push_back(home);
        return 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv_reset_user_session_globals();
        gStratafs = c.stratafs;
        gDirStatsHomes.clear();
        lv_user_session_globals().isNative = c.native;
        Dictionary file = fileWithRecords({502, 503});
        file.erase(kLVSessionFileVolumeTypeKey);
        Array records = blobRecords(file);
        for (auto& r : records)
            r.asDictionary()[kQLVUserSessionHomeDirKey] = "/private/var/home";
        file[kLVSessionFileBlobKey] = plistData(Value(records));
        writeSessionFile(file);

        ASSERT_TRUE(LoadAllUserSessions(env_.volumes, false));
        EXPECT_EQ(lv_user_session_globals().volumeType, std::optional<std::string>(c.type));
        EXPECT_EQ(gDirStatsHomes.size(), c.dirStatsCalls);
        Dictionary rewritten = sessionFile();
        EXPECT_EQ(rewritten[kLVSessionFileVolumeTypeKey], Value(c.type));
        Array stored = blobRecords(rewritten);
        ASSERT_EQ(stored.size(), 2u);
        const std::optional<bool> expected[] = {c.needsMount502, c.needsMount503};
        for (size_t i = 0; i < 2; ++i) {
            const Dictionary& r = stored[i].asDictionary();
            auto needsMount = r.find(kLVUserSessionNeedsMountKey);
            if (!expected[i]) {
                EXPECT_EQ(needsMount, r.end());
                EXPECT_EQ(r.count(kQLVUserSessionUserVolumeTypeKey), 0u);
                continue;
            }
            ASSERT_NE(needsMount, r.end());
            EXPECT_EQ(needsMount->second, Value(*expected[i]));
            EXPECT_EQ(r.at(kQLVUserSessionUserVolumeTypeKey), Value(c.type));
        }
    }
}

TEST_F(UserSessionFilesTest, MissingFileChangesNothing) {
    addRecord(504);
    lv_user_session_globals().maxUsers = 2;
    EXPECT_FALSE(LoadAllUserSessions(env_.volumes, false));
    EXPECT_EQ(tableUIDs(), (std::vector<int32_t>{504}));
    EXPECT_EQ(lv_user_session_globals().maxUsers, 2);
    EXPECT_TRUE(logged("LoadAllUserSessions: diskLoadUserSessions failed"));
}

TEST_F(UserSessionFilesTest, LoadingWithPasswdEntriesMakesThem) {
    writeSessionFile(fileWithRecords({503, 504}));
    ASSERT_TRUE(LoadAllUserSessions(env_.volumes, true));
    lv_queues().lookup->sync([] {
        EXPECT_NE(lookup_passwdentry_byUID(503), nullptr);
        EXPECT_NE(lookup_passwdentry_byName("euser3"), nullptr);
    });
    ASSERT_TRUE(LoadAllUserSessions(env_.volumes, false));
    platform::Array names;
    lv_queues().lookup->sync([&names] { names = passwd_table_short_names(); });
    EXPECT_EQ(names, (Array{"euser2", "euser3"}));
}

TEST_F(UserSessionFilesTest, BlobFilesHoldTheBytesAsGiven) {
    platform::Data blob{1, 2, 3, 0, 255};
    ASSERT_TRUE(enCryptOpaqueStuff(blob, kLVNextSessionOpaqueFile));
    EXPECT_EQ(deCryptOpaqueStuff(kLVNextSessionOpaqueFile), std::optional<platform::Data>(blob));
    auto file = platform::readPropertyListFile(hostPath(kLVNextSessionOpaqueFile));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(*file->find(kLVBlobFileLengthKey), Value(5));
    EXPECT_EQ(deCryptOpaqueStuff(kLVNextSessionZRBOpaqueFile), std::nullopt);
}

} // namespace
} // namespace lockvaultd::testing
