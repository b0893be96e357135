#include "keybag/backup/LVBackupKeysCache.h"
#include "keybag/daemon/LVDaemonState.h"
#include "keybag/daemon/LVQueues.h"
#include "keybag/keystore/JPKClient.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/keybag/backup/BackupKeyRecords.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <db_185.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace lockvaultd {
namespace {

using testing::backupKeyRecord;
using testing::joined;

class BackupKeysCacheTest : public testing::KeybagKernelTest {
protected:
    void SetUp() override {
        KeybagKernelTest::SetUp();
        std::filesystem::create_directories(hostPath("/private/var/keybags/backup"));
        lv_set_backup_keys_corrupt(false);
    }

    // Queues records in the key store and runs the drain message 42 would run.
    void drain(const platform::Data& records) {
        ASSERT_TRUE(platform::simkernel::enqueueBackupKeyRecords(records, false).ok());
        lv_queues().database->sync([] { drain_backup_keys(); });
    }

    // As the service's operations 7, 8 and 9 run: on the database queue.
    static std::optional<platform::Data> getBackupKey(uint64_t id) {
        std::optional<platform::Data> record;
        lv_queues().database->sync([&] { record = lockvaultd_getbackupkeyOnQueue(id); });
        return record;
    }
    static int backupSession(bool start) {
        int code = -2;
        lv_queues().database->sync([&] { code = lockvaultd_backupsessionOnQueue(start); });
        return code;
    }

    std::string current() const { return hostPath(kLVBackupKeysCachePath); }
    std::string old() const { return hostPath(kLVBackupKeysCacheOldPath); }

    int dirtyValue(const std::string& path) const {
        uint8_t value = 0xff;
        ssize_t n = ::getxattr(path.c_str(), kLVBackupKeysDirtyAttribute, &value, 1);
        return n == 1 ? value : -1;
    }

    size_t logCount(const std::string& fragment) const {
        return size_t(std::count_if(logLines().begin(), logLines().end(), [&](const auto& line) {
            return line.find(fragment) != std::string::npos;
        }));
    }

    void writeGarbage(const std::string& path) {
        std::ofstream(path) << std::string(8192, 'x');
    }

    void unopenableDatabaseScenario() {
        ASSERT_FALSE(lv_first_unlock_seen());
        // A system bag with a passcode, not unlocked since boot.
        const char passcode[] = "1234";
        int32_t handle = 0;
        ASSERT_EQ(jpk_create_bag(passcode, 4, 0, &handle), 0u);
        ASSERT_EQ(jpk_set_system(handle, 0), 0u);
        jpk_unload_bag(handle);
        writeGarbage(current());

        drain(backupKeyRecord(9, 8, 0x09));
        EXPECT_TRUE(logged("open_db(1): db failed to open"));
        EXPECT_FALSE(logged("I give up"));
        EXPECT_EQ(std::filesystem::file_size(current()), 8192u) << "kept until the first unlock";
        EXPECT_FALSE(lookup_backup_key(kLVBackupKeysCachePath, 9));

        ASSERT_EQ(jpk_unlock_device(0, passcode, 4), 0u);
        drain(backupKeyRecord(9, 8, 0x09));
        EXPECT_TRUE(logged("db verification failed again, I give up..."));
        EXPECT_TRUE(lv_first_unlock_seen()) << "the lock state showed the unlock";
        EXPECT_EQ(lookup_backup_key(kLVBackupKeysCachePath, 9), backupKeyRecord(9, 8, 0x09));
    }
};

TEST(BackupKeysHashTest, HashesIdsAndTheLibraryProbeOnly) {
    const uint8_t id[8] = {1, 2, 3, 4, 0x10, 0x20, 0x30, 0x40};
    uint32_t lo, hi;
    std::memcpy(&lo, id, 4);
    std::memcpy(&hi, id + 4, 4);
    const char probe[] = "%$sniglet^&";
    uint32_t words[3];
    std::memcpy(words, probe, 12);
    struct Case {
        const char* name;
        const void* key;
        size_t length;
        uint32_t hash;
        bool corrupt;
    } cases[] = {
        {"8-byte id", id, 8, lo ^ hi, false},
        {"library probe", probe, 12, words[0] ^ words[1] ^ words[2], false},
        {"12 other bytes", "%$sniglet^!", 12, 0, true},
        {"5 bytes", id, 5, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv_set_backup_keys_corrupt(false);
        EXPECT_EQ(hash_func(c.key, c.length), c.hash);
        EXPECT_EQ(lv_backup_keys_corrupt(), c.corrupt);
    }
    lv_set_backup_keys_corrupt(false);
}

TEST_F(BackupKeysCacheTest, OversizedRecordIsSkippedAndOthersHandedOutOnce) {
    auto first = backupKeyRecord(1, 40, 0x11);
    auto third = backupKeyRecord(3, 72, 0x33);
    drain(joined({first, backupKeyRecord(2, 80, 0x22), third}));

    EXPECT_EQ(logCount("Found bad key (key data larger than expected) trying to skip"), 1u);
    EXPECT_EQ(lookup_backup_key(kLVBackupKeysCachePath, 1), first);
    EXPECT_EQ(lookup_backup_key(kLVBackupKeysCachePath, 3), third);
    EXPECT_FALSE(lookup_backup_key(kLVBackupKeysCachePath, 2));
    EXPECT_FALSE(lookup_backup_key(kLVBackupKeysCachePath, 1)) << "a key is handed out once";
    EXPECT_FALSE(lookup_backup_key(kLVBackupKeysCachePath, 3));
}

TEST_F(BackupKeysCacheTest, TruncatedRecordsAreNeverReadPastTheBuffer) {
    auto first = backupKeyRecord(7, 16, 0x77);
    auto claimsMore = backupKeyRecord(8, 60, 0x88);
    claimsMore.resize(36 + 20); // L says 60, 20 arrived
    struct Case {
        const char* name;
        platform::Data tail;
    } cases[] = {
        {"header cut short", platform::Data(20, 0xee)},
        {"payload cut short", claimsMore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DB* db = open_db(kLVBackupKeysCachePath, true);
        ASSERT_TRUE(db);
        EXPECT_TRUE(lv_store_backup_key_records(db, joined({first, c.tail})));
        close_db(db, kLVBackupKeysCachePath);
        EXPECT_EQ(lookup_backup_key(kLVBackupKeysCachePath, 7), first);
        EXPECT_FALSE(lookup_backup_key(kLVBackupKeysCachePath, 8));
    }
}

TEST_F(BackupKeysCacheTest, DrainReplacesAnEntryOfTheSameId) {
    drain(backupKeyRecord(5, 10, 0x01));
    auto newer = backupKeyRecord(5, 20, 0x02);
    drain(newer);
    EXPECT_EQ(lookup_backup_key(kLVBackupKeysCachePath, 5), newer);
}

TEST_F(BackupKeysCacheTest, BadKeyLengthMakesStoreAndOpenTreatTheDatabaseAsCorrupt) {
    DB* db = open_db(kLVBackupKeysCachePath, true);
    ASSERT_TRUE(db);
    hash_func("short", 5);
    EXPECT_FALSE(lv_store_backup_key_records(db, backupKeyRecord(2, 8, 0x02)));
    EXPECT_TRUE(logged("Failed to add key to db, unlinking."));
    EXPECT_FALSE(std::filesystem::exists(current()));
    EXPECT_FALSE(lv_backup_keys_corrupt());
    close_db(db, kLVBackupKeysCachePath);

    auto third = backupKeyRecord(3, 8, 0x03);
    drain(third);
    hash_func("short", 5);
    db = open_db(kLVBackupKeysCachePath, false);
    EXPECT_TRUE(logged("open_db(0): db corrupt, removing"));
    EXPECT_FALSE(lv_backup_keys_corrupt());
    ASSERT_TRUE(db) << "only an open that may create removes; the retry opens the kept file";
    close_db(db, kLVBackupKeysCachePath);
    EXPECT_EQ(lookup_backup_key(kLVBackupKeysCachePath, 3), third);
}

TEST_F(BackupKeysCacheTest, CorruptFlagAtCloseDeletesTheDatabase) {
    drain(backupKeyRecord(1, 8, 0x01));
    DB* db = open_db(kLVBackupKeysCachePath, false);
    ASSERT_TRUE(db);
    hash_func("short", 5);
    close_db(db, kLVBackupKeysCachePath);
    EXPECT_TRUE(logged("close_db: db is corrupt!"));
    EXPECT_FALSE(std::filesystem::exists(current()));
    EXPECT_FALSE(lv_backup_keys_corrupt());
}

// The first-unlock flag never goes back to false, so the scenario runs in a child process
// and leaves this one as it found it.
TEST_F(BackupKeysCacheTest, UnopenableDatabaseIsRemovedOnlyAfterTheFirstUnlock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unopenableDatabaseScenario();
            std::exit(HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BackupKeysCacheTest, DirtyAttributeIsSetWhileOpenAndClearedOnClose) {
    DB* db = open_db(kLVBackupKeysCachePath, true);
    ASSERT_TRUE(db);
    EXPECT_EQ(dirtyValue(current()), 1);
    close_db(db, kLVBackupKeysCachePath);
    EXPECT_EQ(dirtyValue(current()), 0);
}

TEST_F(BackupKeysCacheTest, StoredValueOfAnotherSizeIsNotAnswered) {
    DB* db = open_db(kLVBackupKeysCachePath, true);
    ASSERT_TRUE(db);
    uint8_t key[8] = {0, 0, 0, 0, 0, 0, 0, 4};
    uint8_t value[50] = {};
    DBT k{key, sizeof(key)}, v{value, sizeof(value)};
    ASSERT_EQ(db->put(db, &k, &v, 0), 0);
    close_db(db, kLVBackupKeysCachePath);
    EXPECT_FALSE(lookup_backup_key(kLVBackupKeysCachePath, 4));
}

TEST_F(BackupKeysCacheTest, FetchDrainsOnAMissAndReadsTheOldDatabase) {
    auto record = backupKeyRecord(42, 30, 0x42);
    ASSERT_TRUE(platform::simkernel::enqueueBackupKeyRecords(record, false).ok());
    EXPECT_EQ(getBackupKey(42), record) << "drained on the miss";
    EXPECT_FALSE(getBackupKey(42));

    drain(record);
    ASSERT_EQ(backupSession(true), 0);
    EXPECT_EQ(getBackupKey(42), record) << "from the session's database";
}

TEST_F(BackupKeysCacheTest, BackupSessionKeepsTheFirstOldDatabaseUntilStopped) {
    EXPECT_EQ(backupSession(false), 0) << "stop without a session";
    EXPECT_EQ(backupSession(true), 0) << "start without a database";

    auto before = backupKeyRecord(1, 8, 0x01);
    drain(before);
    ASSERT_EQ(backupSession(true), 0);
    EXPECT_FALSE(std::filesystem::exists(current()));
    ASSERT_TRUE(std::filesystem::exists(old()));

    auto during = backupKeyRecord(2, 8, 0x02);
    drain(during);
    ASSERT_EQ(backupSession(true), 0);
    EXPECT_TRUE(std::filesystem::exists(current())) << "a second start keeps both files";
    EXPECT_EQ(lookup_backup_key(kLVBackupKeysCacheOldPath, 1), before);
    EXPECT_EQ(lookup_backup_key(kLVBackupKeysCachePath, 2), during);
    EXPECT_EQ(dirtyValue(old()), 0);

    EXPECT_EQ(backupSession(false), 0);
    EXPECT_FALSE(std::filesystem::exists(old()));
    EXPECT_TRUE(std::filesystem::exists(current()));
}

} // namespace
} // namespace lockvaultd
