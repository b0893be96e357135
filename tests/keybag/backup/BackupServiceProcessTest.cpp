#include "keybag/keystore/JPKClient.h"
#include "platform/foundation/Hex.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/keybag/backup/BackupKeyRecords.h"
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/keybag/support/LockvaultdProcessFixture.h"
#include "tests/support/WaitUntil.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace lockvaultd {
namespace {

using testing::KeybagCaller;
using testing::KeybagReply;

constexpr const char* kCache = "/private/var/keybags/backup/backup_keys_cache.db";
constexpr const char* kOldCache = "/private/var/keybags/backup/backup_keys_cache_old.db";
constexpr const char* kRestoreBag = "/private/var/keybags/restorebag.kb";
const std::string kBackupSecret = "backup-1234";

class BackupServiceProcessTest : public testing::LockvaultdProcessFixture {
protected:
    KeybagReply call(KeybagCaller caller, const std::string& operation,
                     const std::vector<std::string>& args = {}) {
        KeybagReply reply = testing::callKeybagService(device_.root(), caller, operation, args);
        EXPECT_TRUE(reply.answered) << reply.output << device_.logs();
        return reply;
    }
    KeybagReply backupKey(uint64_t id) {
        return call(KeybagCaller::Backup, "7", {"--uint", std::to_string(id)});
    }
    bool exists(const char* path) const {
        return std::filesystem::exists(device_.hostPath(path));
    }
    int dirtyValue(const char* path) const {
        uint8_t value = 0xff;
        ssize_t n = ::getxattr(device_.hostPath(path).c_str(),
                               "user.com.velbin.backup_keys_cache_dirty", &value, 1);
        return n == 1 ? value : -1;
    }
    static platform::Value data(const platform::Data& bytes) { return platform::Value(bytes); }
};

TEST_F(BackupServiceProcessTest, BackupBagIsRegisteredWithTheKeyStoresBlobAndUnregistered) {
    int32_t handle = 0;
    ASSERT_EQ(jpk_create_bag(kBackupSecret.data(), int32_t(kBackupSecret.size()), 0, &handle), 0u);
    platform::Data bag;
    ASSERT_EQ(jpk_save_bag(handle, &bag), 0u);
    jpk_unload_bag(handle);

    KeybagReply registered =
        call(KeybagCaller::Backup, "5",
             {"--data-hex", platform::hexString(bag), "--secret", kBackupSecret});
    EXPECT_EQ(registered.error, 0) << registered.output << device_.daemonLog();
    KeybagReply blob = call(KeybagCaller::Backup, "6");
    EXPECT_EQ(blob.error, 0);
    ASSERT_EQ(blob.values.size(), 1u);
    ASSERT_TRUE(blob.values[0].isData()) << blob.output;
    EXPECT_FALSE(blob.values[0].asData().empty());
    EXPECT_NE(blob.values[0].asData(), bag) << "the key store's blob, not the client's bag";

    KeybagReply wrongSecret = call(KeybagCaller::Backup, "5",
                                   {"--data-hex", platform::hexString(bag), "--secret", "nope"});
    EXPECT_EQ(wrongSecret.error, -1);
    EXPECT_EQ(call(KeybagCaller::Backup, "6").values, blob.values) << "a refusal keeps it";

    EXPECT_EQ(call(KeybagCaller::Backup, "5", {"--null", "--null", "--int", "0"}).error, 0);
    EXPECT_EQ(call(KeybagCaller::Backup, "6").values,
              platform::Array{platform::Value(testing::kKeybagNullValue)});
    EXPECT_NE(device_.daemonLog().find("handle_registerbackupbag"), std::string::npos);
}

TEST_F(BackupServiceProcessTest, DrainedKeysAreHandedOutOnceAndSessionsKeepTheOldDatabase) {
    auto first = testing::backupKeyRecord(1, 40, 0x11);
    auto third = testing::backupKeyRecord(3, 72, 0x33);
    ASSERT_TRUE(platform::simkernel::enqueueBackupKeyRecords(
                    testing::joined({first, testing::backupKeyRecord(2, 80, 0x22), third}), true)
                    .ok());
    ASSERT_TRUE(testsupport::waitUntil([&] { return exists(kCache) && dirtyValue(kCache) == 0; }))
        << device_.logs();
    EXPECT_NE(device_.daemonLog().find("Found bad key (key data larger than expected)"),
              std::string::npos);

    struct Case {
        uint64_t id;
        platform::Data record; // empty: error 22
    } cases[] = {{1, first}, {2, {}}, {3, third}, {1, {}}, {3, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        KeybagReply reply = backupKey(c.id);
        if (c.record.empty()) {
            EXPECT_EQ(reply.error, 22);
            continue;
        }
        EXPECT_EQ(reply.error, 0);
        EXPECT_EQ(reply.values, platform::Array{data(c.record)});
    }

    auto during = testing::backupKeyRecord(9, 16, 0x99);
    ASSERT_TRUE(platform::simkernel::enqueueBackupKeyRecords(during, false).ok());
    EXPECT_EQ(call(KeybagCaller::Backup, "8").error, 0);
    EXPECT_TRUE(exists(kOldCache));
    EXPECT_FALSE(exists(kCache));
    EXPECT_EQ(dirtyValue(kOldCache), 0);
    EXPECT_EQ(backupKey(9).values, platform::Array{data(during)}) << "drained on the miss";

    EXPECT_EQ(call(KeybagCaller::Backup, "9").error, 0);
    EXPECT_FALSE(exists(kOldCache));
    EXPECT_EQ(call(KeybagCaller::Backup, "9").error, 0) << "no session to stop";
}

TEST_F(BackupServiceProcessTest, StashIsCreatedCommittedVerifiedAndDestroyed) {
    const std::vector<std::string> noSecretMode0{"--null", "--int", "0", "--int", "0"};
    EXPECT_EQ(call(KeybagCaller::Stash, "10", noSecretMode0).error, 0);
    EXPECT_EQ(call(KeybagCaller::Stash, "11").error, 0);
    KeybagReply verified = call(KeybagCaller::Stash, "12");
    EXPECT_EQ(verified.error, 0);
    EXPECT_EQ(verified.values, platform::Array{platform::Value(int64_t(1))});
    EXPECT_EQ(call(KeybagCaller::Stash, "14").error, 0);
    EXPECT_EQ(call(KeybagCaller::Stash, "12").values, platform::Array{platform::Value(int64_t(0))});
    EXPECT_NE(call(KeybagCaller::Stash, "11").error, 0) << "nothing left to commit";

    std::ofstream(device_.hostPath(kRestoreBag)) << "restore";
    KeybagReply restore = call(KeybagCaller::Stash, "13");
    EXPECT_EQ(restore.error, 0);
    EXPECT_EQ(restore.values, platform::Array{data({'r', 'e', 's', 't', 'o', 'r', 'e'})});
    EXPECT_FALSE(exists(kRestoreBag));
    EXPECT_EQ(call(KeybagCaller::Stash, "13").error, 22);
}

} // namespace
} // namespace lockvaultd
