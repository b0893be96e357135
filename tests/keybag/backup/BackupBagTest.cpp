#include "keybag/backup/LVBackupBag.h"
#include "keybag/backup/LVBackupKeysCache.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "keybag/service/LVOperations.h"
#include "tests/keybag/support/KeybagOperationCall.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace lockvaultd {
namespace {

using testing::OperationResult;
using testing::runOperation;
using testing::secretOf;

constexpr uint32_t kRegisterMethod = 21;
constexpr uint32_t kUnregisterMethod = 22;
const std::string kBackupSecret = "backup-1234";

// The simulated key store, with the answers of the backup-bag methods seen (and, when asked,
// replaced by a failure code).
class BackupBagTest : public testing::KeybagKernelTest {
protected:
    void SetUp() override {
        KeybagKernelTest::SetUp();
        installSystemBag();
        ASSERT_EQ(LVSaveSystemBagHandle(0, kLVDataVolumeBase, nullptr, 0, kLVSaveRollWipeKey), 0);
        std::filesystem::create_directories(hostPath("/private/var/keybags/backup"));
        DKConnect kernel = jpk_client_connection();
        ASSERT_NE(kernel, 0u);
        jpk_set_call_method_for_testing([this, kernel](uint32_t selector, const uint64_t* in,
                                                       uint32_t inCount, const void* structIn,
                                                       size_t structInSize, uint64_t* out,
                                                       uint32_t* outCount, void* structOut,
                                                       size_t* structOutSize) {
            auto failure = failures_.find(selector);
            if (failure != failures_.end())
                return failure->second;
            if (selector == kRegisterMethod && inCount > 4 && in[3])
                sentSecret_.assign(reinterpret_cast<const char*>(in[3]), size_t(in[4]));
            DKReturn code = DKConnectCallMethod(kernel, selector, in, inCount, structIn,
                                                structInSize, out, outCount, structOut,
                                                structOutSize);
            if (selector == kRegisterMethod && code == 0 && structOut)
                returnedBlob_.assign(static_cast<uint8_t*>(structOut),
                                     static_cast<uint8_t*>(structOut) + *structOutSize);
            return code;
        });
    }
    void TearDown() override {
        jpk_set_call_method_for_testing({});
        KeybagKernelTest::TearDown();
    }

    // A serialized bag with the backup secret, as a backup client sends it.
    platform::Data backupBag() {
        int32_t handle = 0;
        EXPECT_EQ(jpk_create_bag(kBackupSecret.data(), int32_t(kBackupSecret.size()), 0, &handle),
                  0u);
        platform::Data bytes;
        EXPECT_EQ(jpk_save_bag(handle, &bytes), 0u);
        jpk_unload_bag(handle);
        return bytes;
    }

    void makeDatabases() {
        std::ofstream(hostPath(kLVBackupKeysCachePath)) << "db";
        std::ofstream(hostPath(kLVBackupKeysCacheOldPath)) << "old";
    }
    bool databasesExist() const {
        return fileExists(kLVBackupKeysCachePath) || fileExists(kLVBackupKeysCacheOldPath);
    }

    std::optional<platform::Data> storedBlob() const {
        auto bag = LVLoadSystemKeyBag();
        if (!bag)
            return std::nullopt;
        auto found = bag->find(kLVBackupKeyBagKeysKey);
        if (found == bag->end() || !found->second.isData())
            return std::nullopt;
        return found->second.asData();
    }

    // Operation 5 as the front calls it.
    OperationResult registerThroughService(ops::Data bag) {
        return runOperation(ops::registerBackupBag, LVCaller{}, std::move(bag),
                            secretOf(kBackupSecret));
    }

    platform::Value blobThroughService() {
        OperationResult result = runOperation(ops::getBackupBlobreply, LVCaller{});
        EXPECT_EQ(result.error, 0);
        return result.values.empty() ? platform::Value() : result.values[0];
    }

    std::map<uint32_t, DKReturn> failures_;
    std::string sentSecret_;
    platform::Data returnedBlob_;
};

TEST_F(BackupBagTest, RegisterStoresTheKeyStoresBlobAndEmptiesTheCache) {
    makeDatabases();
    platform::Data bag = backupBag();

    EXPECT_EQ(registerThroughService(bag).error, 0);

    EXPECT_EQ(sentSecret_, kBackupSecret);
    ASSERT_FALSE(returnedBlob_.empty());
    EXPECT_NE(returnedBlob_, bag);
    EXPECT_EQ(storedBlob(), returnedBlob_) << "the key store's blob, not the client's bag";
    EXPECT_EQ(blobThroughService(), platform::Value(returnedBlob_));
    EXPECT_FALSE(databasesExist());
}

TEST_F(BackupBagTest, FailedRegistrationKeepsWhatWasStored) {
    platform::Data before = {1, 2, 3};
    ASSERT_EQ(LVSetSystemBagBackupKeys(&before), 0);
    struct Case {
        const char* name;
        platform::Data bag;
        uint32_t failingMethod;
        const char* logLine;
    } cases[] = {
        {"unreadable bag", {0xde, 0xad}, 0, "Can't read OTA Backup bag: "},
        {"key store refuses", backupBag(), kRegisterMethod,
         "Can't register OTA Backup bag with VelbinKeyStore: e00002c2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeDatabases();
        failures_.clear();
        if (c.failingMethod)
            failures_[c.failingMethod] = kJPKBadArgument;
        EXPECT_EQ(lockvaultd_registerbackup(&c.bag, kBackupSecret.data(), kBackupSecret.size()),
                  -1);
        EXPECT_TRUE(logged(c.logLine));
        EXPECT_EQ(storedBlob(), before);
        EXPECT_TRUE(databasesExist());
    }
}

TEST_F(BackupBagTest, UnregisterForgetsTheStoredBagEvenWhenTheKeyStoreRefuses) {
    struct Case {
        const char* name;
        bool refused;
        int error;
        bool databasesKept;
    } cases[] = {
        {"key store unregisters", false, 0, false},
        {"key store refuses", true, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failures_.clear();
        ASSERT_EQ(registerThroughService(backupBag()).error, 0);
        ASSERT_TRUE(storedBlob());
        makeDatabases();
        if (c.refused)
            failures_[kUnregisterMethod] = kJPKNotFound;

        EXPECT_EQ(registerThroughService(std::nullopt).error, c.error);
        EXPECT_FALSE(storedBlob());
        EXPECT_TRUE(blobThroughService().isNull());
        EXPECT_EQ(databasesExist(), c.databasesKept);
    }
    EXPECT_TRUE(logged("Can't unregister OTA Backup bag with VelbinKeyStore: e00002f0."));
}

} // namespace
} // namespace lockvaultd
