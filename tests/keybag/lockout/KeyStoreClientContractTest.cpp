// The daemon's key-store wrappers against the simulated key store: scalar order, widths and
// pointer scalars of the methods the passcode, backup, stash and secure-element code use.
#include "keybag/keystore/JPKClient.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <gtest/gtest.h>
#include <string>

namespace lockvaultd {
namespace {

using platform::Data;

class KeyStoreClientContractTest : public testing::KeybagKernelTest {
protected:
    // The system bag with a passcode, unlocked.
    void installSystemBagWithPasscode() {
        int32_t handle = 0;
        ASSERT_EQ(jpk_create_bag(kPasscode.data(), int32_t(kPasscode.size()), 0, &handle), 0u);
        ASSERT_EQ(
            jpk_set_system_with_passcode(handle, 0, kPasscode.data(), int32_t(kPasscode.size())),
            0u);
        ASSERT_EQ(jpk_unload_bag(handle), 0u);
    }
    uint32_t lockState() {
        uint32_t state = 0;
        EXPECT_EQ(jpk_get_lock_state(0, &state), 0u);
        return state;
    }

    const std::string kPasscode = "1234";
};

TEST_F(KeyStoreClientContractTest, WrapAndUnwrapTheNextSessionRecord) {
    installSystemBagWithPasscode();
    uint8_t record[32] = {0xF5, 0x01};
    uint8_t wrapped[72];
    size_t wrappedLength = sizeof(wrapped);
    uint32_t keyClass = 0;
    ASSERT_EQ(jpk_wrap_key(record, sizeof(record), 13, 0, wrapped, &wrappedLength, &keyClass), 0u);
    EXPECT_EQ(keyClass, 13u);
    EXPECT_LE(wrappedLength, 72u);

    uint8_t plain[32] = {};
    size_t plainLength = sizeof(plain);
    ASSERT_EQ(jpk_unwrap_key(wrapped, wrappedLength, 13, 0, plain, &plainLength), 0u);
    EXPECT_EQ(Data(plain, plain + plainLength), Data(record, record + sizeof(record)));
}

TEST_F(KeyStoreClientContractTest, GenerationChangeAnswersTheNewHandle) {
    installSystemBagWithPasscode();
    uint64_t result = 0;
    ASSERT_EQ(jpk_change_secret(0, kPasscode.data(), int32_t(kPasscode.size()), kPasscode.data(),
                                int32_t(kPasscode.size()), 1, &result),
              0u);
    EXPECT_GT(int32_t(result), 0);
    EXPECT_EQ(jpk_set_system_with_passcode(int32_t(result), 0, kPasscode.data(),
                                           int32_t(kPasscode.size())),
              0u);
    EXPECT_EQ(jpk_unload_bag(int32_t(result)), 0u);
}

TEST_F(KeyStoreClientContractTest, SecureElementBindingThroughTheWrappers) {
    installSystemBagWithPasscode();
    const std::string derived = "derived";
    const std::string token(16, 'K');
    ASSERT_EQ(jpk_change_secret_se(0, kPasscode.data(), int32_t(kPasscode.size()), kPasscode.data(),
                                   int32_t(kPasscode.size()), derived.data(),
                                   int32_t(derived.size()), token.data(), int32_t(token.size()), 4,
                                   0, nullptr),
              0u);
    EXPECT_TRUE(lockState() & kJPKLockStateSEBound);

    Data resetToken;
    uint8_t slot = 0;
    ASSERT_EQ(jpk_se_get_reset_token(0, &resetToken, &slot), 0u);
    EXPECT_EQ(resetToken, Data(token.begin(), token.end()));
    EXPECT_EQ(slot, 4);

    EXPECT_EQ(jpk_se_set_secret(0, derived.data(), derived.size()), 0u);
    EXPECT_EQ(jpk_se_request_recovery(0), 0u);
    EXPECT_EQ(jpk_se_set_healthy(1), 0u);
    EXPECT_NE(jpk_se_unbind(0, "0000", 4), 0u);
    EXPECT_EQ(jpk_se_unbind(0, kPasscode.data(), int32_t(kPasscode.size())), 0u);
    EXPECT_FALSE(lockState() & kJPKLockStateSEBound);
    resetToken.clear();
    EXPECT_EQ(jpk_se_get_reset_token(0, &resetToken, &slot), 0u);
    EXPECT_TRUE(resetToken.empty());
}

TEST_F(KeyStoreClientContractTest, StashThroughTheWrappers) {
    installSystemBagWithPasscode();
    bool flag = true;
    ASSERT_EQ(jpk_stash_verify(0, &flag), 0u);
    EXPECT_FALSE(flag);
    EXPECT_NE(jpk_stash_create(0, "0000", 4, 1), 0u);
    ASSERT_EQ(jpk_stash_create(0, kPasscode.data(), uint32_t(kPasscode.size()), 1), 0u);
    ASSERT_EQ(jpk_stash_verify(0, &flag), 0u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(jpk_stash_commit(0), 0u);
    EXPECT_EQ(jpk_stash_destroy(), 0u);
    EXPECT_EQ(jpk_stash_commit(0), 0xE00002F0u); // kJPKNotFound
}

TEST_F(KeyStoreClientContractTest, BackupBagSecretTravelsAsAPointerScalar) {
    installSystemBagWithPasscode();
    const std::string secret = "backup secret";
    int32_t backup = 0;
    ASSERT_EQ(jpk_create_bag(secret.data(), int32_t(secret.size()), 0, &backup), 0u);

    Data blob;
    const std::string wrong = "wrong";
    EXPECT_NE(jpk_register_backup_bag(0, backup, uint64_t(uintptr_t(wrong.data())),
                                      int32_t(wrong.size()), &blob),
              0u);
    ASSERT_EQ(jpk_register_backup_bag(0, backup, uint64_t(uintptr_t(secret.data())),
                                      int32_t(secret.size()), &blob),
              0u);
    EXPECT_FALSE(blob.empty());
    // The early-boot pass: no secret, no blob.
    EXPECT_EQ(jpk_register_backup_bag(0, backup, 0, 0, nullptr), 0u);
    EXPECT_EQ(jpk_unload_bag(backup), 0u);
    EXPECT_EQ(jpk_unregister_backup_bag(0), 0u);
    EXPECT_EQ(jpk_unregister_backup_bag(0), 0xE00002F0u); // kJPKNotFound
}

TEST_F(KeyStoreClientContractTest, SyncBagsAndSessionBagsThroughTheWrappers) {
    installSystemBag();
    int32_t user = 0;
    ASSERT_EQ(jpk_create_bag(nullptr, 0, 0, &user), 0u);
    ASSERT_EQ(jpk_set_system(user, 501), 0u);
    int32_t sync = 0;
    ASSERT_EQ(jpk_create_sync_bag(nullptr, 0, -501, &sync), 0u);
    Data bytes;
    ASSERT_EQ(jpk_save_bag(sync, &bytes), 0u);
    EXPECT_EQ(jpk_load_sync_bag(bytes.data(), bytes.size(), 0, 0, -501), 0u);
    EXPECT_EQ(jpk_invalidate_sync_bags(), 0u);
    EXPECT_EQ(jpk_unload_session_bags(-501), 0u);
    int32_t handle = 0;
    EXPECT_EQ(jpk_get_bag_handle(-501, &handle), 0xE00002F0u); // kJPKNotFound
}

} // namespace
} // namespace lockvaultd
