// Wrap/unwrap, class-key generations, secure-element binding, stash, backup-bag
// registration, session and sync bags.
#include "platform/simkernel/SimKernelControl.h"
#include "platform/simkernel/server/SimDer.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using platform::Data;
using platform::simkernel::SimDer;
using simkerneltest::address;
using simkerneltest::SimKernelTest;
using simkerneltest::UserClient;

namespace {

uint64_t handleScalar(int32_t handle) {
    return uint64_t(int64_t(handle));
}

Data bytes(const std::string& text) {
    return Data(text.begin(), text.end());
}

const platform::Value& keyStoreState() {
    static platform::Value state;
    auto dump = platform::simkernel::dumpState();
    EXPECT_TRUE(dump.ok());
    state = dump.ok() ? dump->at("keyStore") : platform::Value();
    return state;
}

class KeyStoreBagServicesTest : public SimKernelTest {
protected:
    void SetUp() override {
        SimKernelTest::SetUp();
        clientHolder = std::make_unique<UserClient>();
    }
    void TearDown() override {
        clientHolder.reset();
        SimKernelTest::TearDown();
    }

    // Method 15 with every pointer pair; empty strings go as null pointers.
    UserClient::Answer changeSecret(int32_t handle, uint32_t option, uint32_t slot,
                                    const std::string& oldPasscode, const std::string& newPasscode,
                                    const std::string& se1 = {}, const std::string& se2 = {}) {
        auto pointer = [](const std::string& s) { return s.empty() ? 0 : address(s); };
        return client().call(kKeyStoreMethodChangeSecret,
                             {handleScalar(handle), option, slot, pointer(oldPasscode),
                              oldPasscode.size(), pointer(newPasscode), newPasscode.size(),
                              pointer(se1), se1.size(), pointer(se2), se2.size()});
    }
    void bind(const std::string& passcode, uint32_t slot = 3) {
        ASSERT_EQ(changeSecret(0, 0, slot, passcode, passcode, derived, token).code, 0u);
    }

    std::unique_ptr<UserClient> clientHolder;
    UserClient& client() { return *clientHolder; }
    const std::string derived = "derived-secret";
    const std::string token = std::string(16, 'T');
};

TEST_F(KeyStoreBagServicesTest, ErrorsChangeNothing) {
    client().installSystemBag("1234");
    const std::string right = "1234", wrong = "0000";
    const std::string shortToken(15, 'T');
    Data plainBag = client().saveBag(client().createBag());
    Data key(32, 7);

    struct Case {
        const char* name;
        uint32_t selector;
        std::vector<uint64_t> scalars;
        Data structIn;
        DKReturn expected;
    };
    const Case cases[] = {
        {"wrap of an unknown bag", kKeyStoreMethodWrapKey, {77, 13}, key, kDKReturnNotFound},
        {"wrap with class 0", kKeyStoreMethodWrapKey, {0, 0}, key, kDKReturnBadArgument},
        {"wrap with class 32", kKeyStoreMethodWrapKey, {0, 32}, key, kDKReturnBadArgument},
        {"wrap of 15 bytes", kKeyStoreMethodWrapKey, {0, 13}, Data(15, 1), kDKReturnBadArgument},
        {"wrap of nothing", kKeyStoreMethodWrapKey, {0, 13}, {}, kDKReturnBadArgument},
        {"class 1 while locked", kKeyStoreMethodWrapKey, {0, 1}, key, kDKReturnNotReadable},
        {"unwrap of bytes never wrapped",
         kKeyStoreMethodUnwrapKey,
         {0, 13},
         Data(40, 9),
         kDKReturnNotPermitted},
        {"register for target 1",
         kKeyStoreMethodRegisterBackupBag,
         {1, 1, 0, 0, 0},
         {},
         kDKReturnBadArgument},
        {"register an unknown bag",
         kKeyStoreMethodRegisterBackupBag,
         {0, 77, 0, 0, 0},
         {},
         kDKReturnNotFound},
        {"register the system bag itself",
         kKeyStoreMethodRegisterBackupBag,
         {0, 0, 0, 0, 0},
         {},
         kDKReturnNotFound},
        {"unregister with none registered",
         kKeyStoreMethodUnregisterBackupBag,
         {0},
         {},
         kDKReturnNotFound},
        {"stash with a wrong passcode",
         kKeyStoreMethodStashCreate,
         {0, address(wrong), wrong.size(), 1},
         {},
         kDKReturnNotPermitted},
        {"stash commit without a stash", kKeyStoreMethodStashCommit, {0}, {}, kDKReturnNotFound},
        {"stash verify of an unknown bag",
         kKeyStoreMethodStashVerify,
         {77, 1},
         {},
         kDKReturnNotFound},
        {"unload session bags of 0",
         kKeyStoreMethodUnloadSessionBags,
         {0},
         {},
         kDKReturnBadArgument},
        {"unload session bags of a uid",
         kKeyStoreMethodUnloadSessionBags,
         {501},
         {},
         kDKReturnBadArgument},
        {"unload absent session bags",
         kKeyStoreMethodUnloadSessionBags,
         {handleScalar(-501)},
         {},
         kDKReturnNotFound},
        {"load garbage as a sync bag",
         kKeyStoreMethodLoadSyncBag,
         {0, 0, 0},
         Data{1, 2, 3},
         kDKReturnBadArgument},
        {"load a plain bag as a sync bag",
         kKeyStoreMethodLoadSyncBag,
         {0, 0, 0},
         plainBag,
         kDKReturnBadArgument},
        {"load a sync bag into an unknown bag",
         kKeyStoreMethodLoadSyncBag,
         {77, 0, 0},
         plainBag,
         kDKReturnNotFound},
        {"an empty SE secret", kKeyStoreMethodSESetSecret, {0}, {}, kDKReturnBadArgument},
        {"unbind with a wrong passcode",
         kKeyStoreMethodSEUnbind,
         {0, address(wrong), wrong.size()},
         {},
         kDKReturnNotPermitted},
        {"recovery of an unbound bag",
         kKeyStoreMethodSERequestRecovery,
         {0},
         {},
         kDKReturnNotReady},
        {"reset token of an unknown bag",
         kKeyStoreMethodSEGetResetToken,
         {77},
         {},
         kDKReturnNotFound},
        {"change with a slot and no SE data",
         kKeyStoreMethodChangeSecret,
         {0, 0, 3, address(right), right.size(), address(right), right.size(), 0, 0, 0, 0},
         {},
         kDKReturnBadArgument},
        {"change with SE data and slot 255",
         kKeyStoreMethodChangeSecret,
         {0, 0, 255, address(right), right.size(), address(right), right.size(), address(derived),
          derived.size(), address(token), token.size()},
         {},
         kDKReturnBadArgument},
        {"change with a short reset token",
         kKeyStoreMethodChangeSecret,
         {0, 0, 3, address(right), right.size(), address(right), right.size(), address(derived),
          derived.size(), address(shortToken), shortToken.size()},
         {},
         kDKReturnBadArgument},
        {"change with SE data and a wrong passcode",
         kKeyStoreMethodChangeSecret,
         {0, 0, 3, address(wrong), wrong.size(), address(right), right.size(), address(derived),
          derived.size(), address(token), token.size()},
         {},
         kDKReturnNotPermitted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(client().call(c.selector, c.scalars, c.structIn).code, c.expected);
    }
    const auto& state = keyStoreState();
    EXPECT_FALSE(state.find("system")->find("seBound")->asBool());
    EXPECT_FALSE(state.find("backupBagRegistered")->asBool());
    EXPECT_EQ(state.find("stash"), nullptr);
    EXPECT_EQ(client().unlock(0, "1234"), 0u);
}

TEST_F(KeyStoreBagServicesTest, WrappedRecordUnwrapsAcrossRestartAndGeneration) {
    client().installSystemBag("1234");
    Data record(32, 0);
    record[0] = 0xF7;
    record[4] = 0x01;
    auto wrapped = client().call(kKeyStoreMethodWrapKey, {0, 13}, record, 1, 72);
    ASSERT_EQ(wrapped.code, 0u);
    EXPECT_LE(wrapped.bytes.size(), 72u);
    EXPECT_NE(wrapped.bytes, record);
    EXPECT_EQ(wrapped.scalars, std::vector<uint64_t>{13});
    // Without room for the class scalar the wrap still succeeds.
    EXPECT_EQ(client().call(kKeyStoreMethodWrapKey, {0, 13}, record, 0, 72).code, 0u);
    EXPECT_EQ(client().call(kKeyStoreMethodWrapKey, {0, 13}, record, 1, 16).code,
              0xE00002E8u); // kDKReturnOverrun

    auto unwrap = [&](uint64_t keyClass) {
        return client().call(kKeyStoreMethodUnwrapKey, {0, keyClass}, wrapped.bytes, 0, 32);
    };
    EXPECT_EQ(unwrap(13).bytes, record);
    EXPECT_EQ(unwrap(12).code, 0xE00002E2u); // kDKReturnNotPermitted

    restartKernel();
    UserClient again;
    EXPECT_EQ(again.call(kKeyStoreMethodUnwrapKey, {0, 13}, wrapped.bytes, 0, 32).bytes, record);

    // A new class-key generation installed as the system bag still opens it.
    std::string passcode = "1234";
    auto next = changeSecret(0, 1, 255, passcode, passcode);
    ASSERT_EQ(next.code, 0u);
    ASSERT_EQ(next.scalars.size(), 1u);
    int32_t handle = int32_t(next.scalars[0]);
    EXPECT_GT(handle, 0);
    EXPECT_EQ(again
                  .call(kKeyStoreMethodSetSystem,
                        {handleScalar(handle), handleScalar(0), address(passcode), passcode.size()})
                  .code,
              0u);
    EXPECT_EQ(again.call(kKeyStoreMethodUnwrapKey, {0, 13}, wrapped.bytes, 0, 32).bytes, record);
}

TEST_F(KeyStoreBagServicesTest, GenerationKeepsTheCookieAndTakesTheNewPasscode) {
    client().installSystemBag("1234");
    auto cookie = client().call(kKeyStoreMethodGetCookie, {0}, {}, 0, kKeyStoreMaxCookie).bytes;
    auto next = changeSecret(0, 1, 255, "1234", "5678");
    ASSERT_EQ(next.code, 0u);
    int32_t handle = int32_t(next.scalars.at(0));
    // The current system bag is untouched until the new one is installed.
    EXPECT_EQ(client().unlock(0, "1234"), 0u);

    // A bag handle as the user: the foreground bag (the system bag without multi-user).
    std::string passcode = "5678";
    EXPECT_EQ(client()
                  .call(kKeyStoreMethodSetSystem,
                        {handleScalar(handle), handleScalar(kKeyStoreForegroundBagHandle),
                         address(passcode), passcode.size()})
                  .code,
              0u);
    EXPECT_EQ(client().unlock(0, "1234"), 0xE00002E2u); // kDKReturnNotPermitted
    EXPECT_EQ(client().unlock(0, "5678"), 0u);
    EXPECT_EQ(client().call(kKeyStoreMethodGetCookie, {0}, {}, 0, kKeyStoreMaxCookie).bytes,
              cookie);
    EXPECT_EQ(keyStoreState().find("sessions")->count(), 0u);
}

TEST_F(KeyStoreBagServicesTest, SecureElementBindingLifecycle) {
    client().installSystemBag("1234");
    bind("1234", 3);
    EXPECT_TRUE(client().lockState(0) & kKeyStoreLockStateSEBound);

    auto answer = client().call(kKeyStoreMethodSEGetResetToken, {0}, {}, 0, 4096);
    ASSERT_EQ(answer.code, 0u);
    auto entries = SimDer::decodeDictionary(answer.bytes);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->at("sert").content, bytes(token));
    EXPECT_EQ(SimDer::integerValue(entries->at("ses")), 3);

    // The binding travels with the saved bag.
    Data saved = client().saveBag(0);
    auto loaded = client().loadBag(saved);
    ASSERT_EQ(loaded.code, 0u);
    EXPECT_TRUE(client().lockState(int32_t(loaded.scalars[0])) & kKeyStoreLockStateSEBound);

    EXPECT_EQ(client().call(kKeyStoreMethodSESetSecret, {0}, bytes("other")).code,
              kDKReturnNotPermitted);
    EXPECT_EQ(client().call(kKeyStoreMethodSESetSecret, {0}, bytes(derived)).code, 0u);
    EXPECT_EQ(client().call(kKeyStoreMethodSERequestRecovery, {0, 502}).code, 0u);
    EXPECT_TRUE(keyStoreState().find("system")->find("recoveryRequested")->asBool());
    EXPECT_EQ(client().call(kKeyStoreMethodSESetHealthy, {7, 502}).code, 0u);
    EXPECT_EQ(keyStoreState().find("seHealthy")->asUInt(), 7u);

    std::string passcode = "1234";
    EXPECT_EQ(client().call(kKeyStoreMethodSEUnbind, {0, address(passcode), passcode.size()}).code,
              0u);
    EXPECT_FALSE(client().lockState(0) & kKeyStoreLockStateSEBound);
    EXPECT_FALSE(keyStoreState().find("system")->find("recoveryRequested")->asBool());
    answer = client().call(kKeyStoreMethodSEGetResetToken, {0}, {}, 0, 4096);
    EXPECT_EQ(answer.code, 0u);
    EXPECT_TRUE(answer.bytes.empty());
    // Unbinding an unbound bag is not an error.
    EXPECT_EQ(client().call(kKeyStoreMethodSEUnbind, {0, address(passcode), passcode.size()}).code,
              0u);
    // Giving a secret binds it again.
    EXPECT_EQ(client().call(kKeyStoreMethodSESetSecret, {0}, bytes(derived)).code, 0u);
    EXPECT_TRUE(client().lockState(0) & kKeyStoreLockStateSEBound);
}

TEST_F(KeyStoreBagServicesTest, StashLivesUntilDestroyedOrBoot) {
    client().installSystemBag("1234");
    std::string passcode = "1234";
    auto verify = [](UserClient& c) {
        auto answer = c.call(kKeyStoreMethodStashVerify, {0, 1}, {}, 1);
        EXPECT_EQ(answer.code, 0u);
        return answer.scalars;
    };
    EXPECT_EQ(verify(client()), std::vector<uint64_t>{0});
    ASSERT_EQ(
        client().call(kKeyStoreMethodStashCreate, {0, address(passcode), passcode.size(), 2}).code,
        0u);
    EXPECT_EQ(verify(client()), std::vector<uint64_t>{1});
    EXPECT_EQ(client().call(kKeyStoreMethodStashCommit, {0, 502}).code, 0u);

    restartKernel();
    UserClient again;
    EXPECT_EQ(verify(again), std::vector<uint64_t>{1});
    const auto* stash = keyStoreState().find("stash");
    ASSERT_NE(stash, nullptr);
    EXPECT_TRUE(stash->find("committed")->asBool());
    EXPECT_EQ(stash->find("mode")->asUInt(), 2u);

    EXPECT_EQ(again.call(kKeyStoreMethodStashDestroy, {}).code, 0u);
    EXPECT_EQ(again.call(kKeyStoreMethodStashCommit, {0}).code, 0xE00002F0u); // kDKReturnNotFound
    EXPECT_EQ(again.call(kKeyStoreMethodStashDestroy, {}).code, 0u);

    ASSERT_EQ(
        again.call(kKeyStoreMethodStashCreate, {0, address(passcode), passcode.size(), 1}).code,
        0u);
    bootDevice();
    EXPECT_EQ(keyStoreState().find("stash"), nullptr);
}

TEST_F(KeyStoreBagServicesTest, BackupBagRegistration) {
    int32_t backup = client().createBag("backup");
    EXPECT_EQ(
        client().call(kKeyStoreMethodRegisterBackupBag, {0, handleScalar(backup), 0, 0, 0}).code,
        kDKReturnNotFound); // no system bag yet
    client().installSystemBag();

    std::string wrong = "nope", right = "backup";
    EXPECT_EQ(client()
                  .call(kKeyStoreMethodRegisterBackupBag,
                        {0, handleScalar(backup), 1, address(wrong), wrong.size()})
                  .code,
              kDKReturnNotPermitted);
    auto blob = client().call(kKeyStoreMethodRegisterBackupBag,
                              {0, handleScalar(backup), 1, address(right), right.size()});
    ASSERT_EQ(blob.code, 0u);
    EXPECT_FALSE(blob.bytes.empty());
    EXPECT_LE(blob.bytes.size(), 32768u);
    // Without the output flag, none; the early-boot pass passes no secret.
    auto quiet =
        client().call(kKeyStoreMethodRegisterBackupBag, {0, handleScalar(backup), 0, 0, 0});
    EXPECT_EQ(quiet.code, 0u);
    EXPECT_TRUE(quiet.bytes.empty());

    // The registration outlives the loaded handle.
    EXPECT_EQ(client().call(kKeyStoreMethodUnloadBag, {handleScalar(backup)}).code, 0u);
    EXPECT_TRUE(keyStoreState().find("backupBagRegistered")->asBool());
    EXPECT_EQ(client().call(kKeyStoreMethodUnregisterBackupBag, {0}).code, 0u);
    EXPECT_EQ(client().call(kKeyStoreMethodUnregisterBackupBag, {0}).code,
              0xE00002F0u); // kDKReturnNotFound
}

TEST_F(KeyStoreBagServicesTest, SyncBagsAndSessionUnload) {
    client().installSystemBag();
    int32_t user = client().createBag();
    ASSERT_EQ(client().call(kKeyStoreMethodSetSystem, {handleScalar(user), 501, 0, 0}).code, 0u);
    auto sync = client().call(kKeyStoreMethodCreateBag,
                              {kKeyStoreSyncBagType, handleScalar(-501), 0, 0}, {}, 1);
    ASSERT_EQ(sync.code, 0u);
    Data syncBytes = client().saveBag(int32_t(sync.scalars[0]));

    EXPECT_EQ(client().call(kKeyStoreMethodLoadSyncBag, {handleScalar(-501), 5, 6}, syncBytes).code,
              0u);
    EXPECT_EQ(keyStoreState().find("syncBags")->asUInt(), 1u);
    EXPECT_EQ(client().call(kKeyStoreMethodInvalidateSyncBags, {}).code, 0u);
    const auto& state = keyStoreState();
    EXPECT_EQ(state.find("syncBags")->asUInt(), 0u);
    EXPECT_EQ(state.find("loaded")->count(), 1u); // the sync bag's loaded handle went too

    EXPECT_EQ(client().call(kKeyStoreMethodLoadSyncBag, {handleScalar(-501), 0, 0}, syncBytes).code,
              0u);
    EXPECT_EQ(client().call(kKeyStoreMethodUnloadSessionBags, {handleScalar(-501)}).code, 0u);
    EXPECT_EQ(client().call(kKeyStoreMethodGetBagHandle, {handleScalar(-501)}).code,
              kDKReturnNotFound);
    EXPECT_EQ(keyStoreState().find("syncBags")->asUInt(), 0u);
}

TEST_F(KeyStoreBagServicesTest, BackupKeyChunkLargerThanOneDrainIsRefused) {
    EXPECT_FALSE(platform::simkernel::enqueueBackupKeyRecords(Data(32769, 1), false).ok());
    // Raw bytes, malformed or not, come back as they went in.
    Data malformed{0xFF, 0xFF, 0xFF, 0xFF, 1};
    ASSERT_TRUE(platform::simkernel::enqueueBackupKeyRecords(malformed, false).ok());
    auto drained = client().call(kKeyStoreMethodDrainBackupKeys, {0});
    ASSERT_EQ(drained.code, 0u);
    EXPECT_EQ(drained.bytes, malformed);
}

} // namespace
