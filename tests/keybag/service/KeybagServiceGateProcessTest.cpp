// Every keybag-service operation as its callers know it: the selector, the entitlement that
// gates it and the shape of its request and reply, written out here rather than read from the
// daemon's own table. Each row goes over the wire to the running daemon, once from a caller
// holding every other entitlement (refused), once from a caller holding them all (served).
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/keybag/support/LockvaultdProcessFixture.h"

#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace lockvaultd {
namespace {

using testing::KeybagReply;

// The short names are those of the signed variants keybag_wire_client_without_<name>.
struct Entitlement {
    const char* shortName;
    const char* name;
};
constexpr Entitlement kDevice{"device", "com.velbin.keystore.device"};
constexpr Entitlement kBackup{"backup", "com.velbin.keystore.devicebackup"};
constexpr Entitlement kStash{"stash", "com.velbin.keystore.stash.access"};
constexpr Entitlement kLoad{"load", "com.velbin.qlv.usersession.load"};
constexpr Entitlement kDelete{"delete", "com.velbin.qlv.usersession.delete"};
constexpr Entitlement kInfo{"info", "com.velbin.qlv.usersession.info"};
constexpr Entitlement kRetrieve{"retrieve", "com.velbin.qlv.usersession.retrieve"};
constexpr Entitlement kSwitch{"switch", "com.velbin.qlv.usersession.switch"};
constexpr Entitlement kSecureBackup{"securebackup", "com.velbin.qlv.usersession.securebackup"};
constexpr Entitlement kSigninPane{"signinpane", "com.velbin.qlv.usersession.signinpane"};
constexpr Entitlement kSyncTest{"synctest", "com.velbin.qlv.usersession.synctest"};
constexpr Entitlement kDeviceConfig{"deviceconfig", "com.velbin.qlv.usersession.deviceconfig"};
constexpr Entitlement kNone{nullptr, nullptr};

// Request letters: s a secret (file handle and length, sent as null and 0), i a number,
// b a boolean, n anything else (data, dictionary, string: sent as null).
struct Row {
    int number;
    const char* selector;
    Entitlement entitlement;
    const char* request;
    int replies; // reply values, the error included
};

// 18-20 and 54-56 take the device entitlement too: an unentitled process must not drive the
// lockout model or the secure element.
constexpr Row kRows[] = {
    {1, "changeSystemSecretfromOldSecret:oldSize:toNewSecret:newSize:opaqueData:reply:", kDevice,
     "ssn", 1},
    {2, "getPasscodeBlobWithReply:", kDevice, "", 2},
    {3,
     "changeSystemSecretWithEscrow:fromOldSecret:oldSize:toNewSecret:newSize:opaqueData:"
     "keepstate:reply:",
     kDevice, "nssnb", 1},
    {4, "changeClassKeysGenerationWithSecret:secretSize:generationOption:reply:", kDevice, "si", 1},
    {5, "registerBackupBag:withSecret:secretSize:reply:", kBackup, "ns", 1},
    {6, "getBackupBlobreply:", kBackup, "", 2},
    {7, "getBackupkeyForInodeOrCryptoID:reply:", kBackup, "i", 2},
    {8, "startBackupSessionwithReply:", kBackup, "", 1},
    {9, "stopBackupSessionwithReply:", kBackup, "", 1},
    {10, "stashCreatewithSecret:secrestSize:withMode:reply:", kStash, "si", 1},
    {11, "stashCommitwithReply:", kStash, "", 1},
    {12, "stashVerifywithReply:", kStash, "", 2},
    {13, "stashLoadwithReply:", kStash, "", 2},
    {14, "stashDestroywithReply:", kStash, "", 1},
    {15, "isKeyRollingInProgresswithreply:", kNone, "", 2},
    {16, "migrationWithReply:", kNone, "", 1},
    {17, "getLockSateInfoforUser:WithReply:", kNone, "i", 2},
    {18, "passcodeUnlockStartWithReply:", kDevice, "", 1},
    {19, "passcodeUnlockSuccessWithReply:", kDevice, "", 1},
    {20, "passcodeUnlockFailedWithReply:", kDevice, "", 1},
    {21, "getDeviceLockState:needsExtended:withReply:", kNone, "ib", 2},
    {22, "loadUserSession:withSecret:oldSize:reply:", kLoad, "ns", 2},
    {23, "unloadUserSession:reply:", kLoad, "n", 1},
    {24, "createUserSession:withSecret:oldSize:withOpaqueData:reply:", kLoad, "nsn", 2},
    {25, "migrateUserSession:fromfilePath:withSecret:oldSize:withOpaqueData:reply:", kLoad, "nnsn",
     2},
    {26, "removeUserSession:reply:", kDelete, "n", 1},
    {27, "listAllUserSessionIDsWithAReply:", kInfo, "", 2},
    {28, "retrieveUserSessionBlobwithReply:", kRetrieve, "", 2},
    {29, "deleteUserSessionBlobwithReply:", kRetrieve, "", 1},
    {30, "switchToUserSession:withOpaqueData:reply:", kSwitch, "nn", 1},
    {31, "setUserSessionSecureBackupBlob:withReply:", kSecureBackup, "n", 1},
    {32, "retrieveUserSessionSecureBackupBlobwithReply:", kSecureBackup, "", 2},
    {33, "deleteUserSessionSecureBlobwithReply:", kSecureBackup, "", 1},
    {34, "getUserSessionAttributes:reply:", kInfo, "n", 2},
    {35, "setUserSessionAttributes:reply:", kInfo, "n", 2},
    {36, "foregroundUserSessionAttributesWithReply:", kNone, "", 2},
    {37, "configureLoginUIWithUserSessionCount:reply:", kSigninPane, "i", 2},
    {38, "switchToLoginUIUserSessionWithReply:", kSigninPane, "", 1},
    {39, "addSyncServiceSource:toUserSession:withReply:", kSyncTest, "ni", 1},
    {40, "removeSyncServiceSource:toUserSession:withReply:", kSyncTest, "ni", 1},
    {41, "startUserSyncBubble:withReply:", kSyncTest, "i", 1},
    {42, "stoptUserSyncBubble:withReply:", kSyncTest, "i", 1},
    {43, "QLVUserSessionSetInternalTest:withReply:", kSyncTest, "b", 1},
    {44, "currentSyncBubbleIDwithReply:", kSyncTest, "", 2},
    {45, "listSyncServiceSourcesForUserSession:withReply:", kSyncTest, "n", 2},
    {46, "listSyncBubbleUserswithReply:", kSyncTest, "", 2},
    {47, "clearSyncBubbleUserswithReply:", kSyncTest, "", 1},
    {48, "limitNumberOfUserSessions:withReply:", kSyncTest, "i", 2},
    {49, "switchBlockTasksInfoWithReply:", kSyncTest, "", 2},
    {50, "userSessionLRUInfoWithReply:", kSyncTest, "", 2},
    {51, "mountUserSessionVolumeforID:withReply:", kSyncTest, "i", 1},
    {52, "unmountUserSessionVolumeforID:withReply:", kSyncTest, "i", 1},
    {53, "userSessionDeviceConfigurationInfo:withReply:", kDeviceConfig, "i", 1},
    {54, "RunekeepEnrollWithSecret:secretSize:withReply:", kDevice, "s", 1},
    {55, "RunekeepUnlockWithSecret:secretSize:withReply:", kDevice, "s", 2},
    {56, "RunekeepDebugWithDebugMask:withReply:", kDevice, "i", 1},
};
static_assert(std::size(kRows) == 56);

constexpr int kRefused = 1;

// The wire client's arguments: the selector, the reply count, harmless values.
std::vector<std::string> wireArguments(const Row& row) {
    std::vector<std::string> args{row.selector, std::to_string(row.replies)};
    for (const char* c = row.request; *c; ++c) {
        if (*c == 's')
            args.insert(args.end(), {"--null", "--int", "0"});
        else if (*c == 'i')
            args.insert(args.end(), {"--int", "0"});
        else if (*c == 'b')
            args.insert(args.end(), {"--bool", "0"});
        else
            args.push_back("--null");
    }
    return args;
}

class KeybagServiceGateProcessTest : public testing::LockvaultdProcessFixture {
protected:
    KeybagReply call(const std::string& program, const Row& row) {
        return testing::runKeybagClient(device_.root(), program, wireArguments(row));
    }
};

TEST_F(KeybagServiceGateProcessTest, EachSelectorIsGatedByItsOwnEntitlementOnly) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.selector);
        if (row.entitlement.name) {
            KeybagReply others = call(
                std::string("keybag_wire_client_without_") + row.entitlement.shortName, row);
            ASSERT_TRUE(others.answered) << others.output << device_.logs();
            EXPECT_EQ(others.error, kRefused) << "served without " << row.entitlement.name;
        } else {
            KeybagReply nobody = call("keybag_wire_client_none", row);
            ASSERT_TRUE(nobody.answered) << nobody.output << device_.logs();
            EXPECT_NE(nobody.error, kRefused) << "an ungated operation runs for anyone";
        }
        KeybagReply all = call("keybag_wire_client_all", row);
        ASSERT_TRUE(all.answered) << all.output << device_.logs();
        EXPECT_NE(all.error, kRefused) << "refused with every entitlement";
        EXPECT_EQ(all.values.size(), size_t(row.replies - 1));
    }
}

} // namespace
} // namespace lockvaultd
