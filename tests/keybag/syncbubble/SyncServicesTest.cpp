// The sync services a session keeps for its bubble, and what the keychain is told of them.
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "platform/keychain/KeychainTransfer.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/keybag/syncbubble/SyncBubbleFixture.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace lockvaultd::testing {

namespace {

class SyncServicesTest : public SyncBubbleFixture {};

platform::Array services(const LVSessionRecord& record) {
    const platform::Value* list = record->count(kLVUserSessionSyncBootstrapServicesKey)
                                      ? &record->at(kLVUserSessionSyncBootstrapServicesKey)
                                      : nullptr;
    return list && list->isArray() ? list->asArray() : platform::Array{};
}

platform::Array transferredServices(const platform::Value& call) {
    return call.find(platform::keychain::kServicesKey)->asArray();
}

} // namespace

TEST_F(SyncServicesTest, RegisteringTwiceKeepsOneEntryAndTellsTheKeychainOnce) {
    auto user = addUser(503, true);
    RegisterSyncService("com.velbin.mail");
    RegisterSyncService("com.velbin.mail");

    EXPECT_EQ(services(user), (platform::Array{"com.velbin.mail"}));
    EXPECT_TRUE(dict_get_bool(*user, kQLVUserSessionDirtyKey));
    EXPECT_EQ(bubbleTable(), std::vector<int32_t>{503});
    EXPECT_EQ(savedBubbleTable(), std::vector<int32_t>{503});
    auto transfers = keychainTransfers();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transferredServices(transfers[0]), (platform::Array{"com.velbin.mail"}));
    EXPECT_EQ(transfers[0].find(platform::keychain::kUidKey)->asInt(), 503);
    EXPECT_TRUE(logged("RegisterSyncService: bootstrap-service already present: com.velbin.mail"));
}

TEST_F(SyncServicesTest, RemovingTheLastServiceClearsTheSessionsSyncState) {
    auto user = addUser(503, true);
    RegisterSyncService("com.velbin.mail");
    setForegroundSyncTasks({platform::Dictionary{{kQLVUserSwitchTaskUUIDKey, "T1"}}});
    ASSERT_TRUE(user->count(kLVUserSessionSyncTasksKey));

    UnRegisterSyncService("com.velbin.mail");

    EXPECT_FALSE(user->count(kLVUserSessionSyncBootstrapServicesKey));
    EXPECT_FALSE(user->count(kLVUserSessionSyncTasksKey));
    EXPECT_FALSE(dict_get_bool(*user, kQLVUserSessionDirtyKey));
    EXPECT_TRUE(bubbleTable().empty());
    EXPECT_TRUE(savedBubbleTable().empty());
    auto transfers = keychainTransfers();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_TRUE(transferredServices(transfers[1]).empty());
}

TEST_F(SyncServicesTest, RemovingAnUnlistedNameChangesAndSavesNothing) {
    auto user = addUser(503, true);
    RegisterSyncService("com.velbin.mail");
    RegisterSyncService("com.velbin.notes");
    ASSERT_EQ(::unlink(hostPath(kLVUserSessionFile).c_str()), 0);

    UnRegisterSyncServiceForUID(503, "com.velbin.photos");

    EXPECT_EQ(services(user), (platform::Array{"com.velbin.mail", "com.velbin.notes"}));
    EXPECT_FALSE(fileExists(kLVUserSessionFile));
    EXPECT_EQ(keychainTransfers().size(), 2u);
}

TEST_F(SyncServicesTest, RemovingOneOfSeveralKeepsTheUserWaitingForABubble) {
    auto user = addUser(503, true);
    RegisterSyncService("com.velbin.mail");
    RegisterSyncService("com.velbin.notes");

    UnRegisterSyncService("com.velbin.mail");

    EXPECT_EQ(services(user), (platform::Array{"com.velbin.notes"}));
    EXPECT_EQ(bubbleTable(), std::vector<int32_t>{503});
    EXPECT_EQ(transferredServices(keychainTransfers().back()), (platform::Array{"com.velbin.notes"}));
}

TEST_F(SyncServicesTest, FinalListGoesToTheKeychainOnlyWhenTheForegroundHasOne) {
    addUser(503, true);
    UpdateFinalSyncServiceKeychain();
    EXPECT_TRUE(keychainTransfers().empty());

    RegisterSyncService("com.velbin.mail");
    UpdateFinalSyncServiceKeychain();
    auto transfers = keychainTransfers();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transferredServices(transfers[1]), (platform::Array{"com.velbin.mail"}));
}

TEST_F(SyncServicesTest, AFailedKeychainTransferIsOnlyLogged) {
    auto user = addUser(503, true);
    ASSERT_TRUE(platform::simkernel::armFault(std::string(platform::keychain::kFaultPrefix) +
                                              platform::keychain::kSyncBubbleTransfer,
                                              EIO)
                    .ok());
    RegisterSyncService("com.velbin.mail");
    EXPECT_TRUE(logged("_VSSyncBubbleTransfer failed"));
    EXPECT_EQ(services(user), (platform::Array{"com.velbin.mail"}));
}

} // namespace lockvaultd::testing
