#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The keybag service's protocol, declared once for the daemon and its clients: the 56
// operations in protocol order, with their argument and reply types. Selectors are the wire
// names, typos included.
namespace lockvaultd {

inline constexpr const char* kLVTUBEServiceName = "com.velbin.mobile.lockvaultd.tube";

inline constexpr const char* kLVEntitlementDevice = "com.velbin.keystore.device";
inline constexpr const char* kLVEntitlementBackup = "com.velbin.keystore.devicebackup";
inline constexpr const char* kLVEntitlementStash = "com.velbin.keystore.stash.access";
inline constexpr const char* kLVEntitlementSessionLoad = "com.velbin.qlv.usersession.load";
inline constexpr const char* kLVEntitlementSessionDelete = "com.velbin.qlv.usersession.delete";
inline constexpr const char* kLVEntitlementSessionInfo = "com.velbin.qlv.usersession.info";
inline constexpr const char* kLVEntitlementSessionRetrieve = "com.velbin.qlv.usersession.retrieve";
inline constexpr const char* kLVEntitlementSessionSwitch = "com.velbin.qlv.usersession.switch";
inline constexpr const char* kLVEntitlementSessionSecureBackup =
    "com.velbin.qlv.usersession.securebackup";
inline constexpr const char* kLVEntitlementSessionSigninPane =
    "com.velbin.qlv.usersession.signinpane";
inline constexpr const char* kLVEntitlementSessionSyncTest = "com.velbin.qlv.usersession.synctest";
inline constexpr const char* kLVEntitlementSessionDeviceConfig =
    "com.velbin.qlv.usersession.deviceconfig";

// A secret travels as two arguments: the file handle it is read from (or null) and its
// length. The daemon reads it before the operation runs; the length is kept as sent, so a
// negative or oversized one can be refused.
struct LVSecretHandle {
    std::optional<platform::FileDescriptor> fd;
};
struct LVSecretSize {
    int64_t value = 0;
};

} // namespace lockvaultd

namespace platform::tube {

template <> struct ValueCoding<lockvaultd::LVSecretHandle> {
    static constexpr Param param{ArgType::Fd, true};
    static lockvaultd::LVSecretHandle decode(const Value& v) {
        return {ValueCoding<std::optional<FileDescriptor>>::decode(v)};
    }
    static Value encode(const lockvaultd::LVSecretHandle& h) {
        return ValueCoding<std::optional<FileDescriptor>>::encode(h.fd);
    }
};

template <> struct ValueCoding<lockvaultd::LVSecretSize> {
    static constexpr Param param{ArgType::Integer};
    static lockvaultd::LVSecretSize decode(const Value& v) {
        if (v.isUInt() && v.asUInt() > uint64_t(INT64_MAX))
            return {-1};
        return {ValueCoding<int64_t>::decode(v)};
    }
    static Value encode(const lockvaultd::LVSecretSize& s) {
        return ValueCoding<int64_t>::encode(s.value);
    }
};

} // namespace platform::tube

namespace lockvaultd {

namespace lvtypes {
namespace tube = platform::tube;
using Handle = LVSecretHandle;
using Size = LVSecretSize;
using Int = int64_t;
using Data = std::optional<platform::Data>;
using Dict = std::optional<platform::Dictionary>;
using String = std::optional<std::string>;
using List = std::optional<platform::Array>;
using Error = tube::MaybeError;
template <tube::Selector S, class... A>
using Call = tube::Endpoint<S, tube::Args<A...>, tube::Returns<Error>>;
template <tube::Selector S, class R, class... A>
using Ask = tube::Endpoint<S, tube::Args<A...>, tube::Returns<R, Error>>;
} // namespace lvtypes

struct LVTUBEProtocol {
    static constexpr std::string_view name = "LVTUBEProtocol";
    using Handle = lvtypes::Handle;
    using Size = lvtypes::Size;
    using Int = lvtypes::Int;
    using Data = lvtypes::Data;
    using Dict = lvtypes::Dict;
    using String = lvtypes::String;
    using List = lvtypes::List;

    // Passcode, backup and stash (1-21).
    using ChangeSystemSecret = lvtypes::Call<
        "changeSystemSecretfromOldSecret:oldSize:toNewSecret:newSize:opaqueData:reply:", Handle,
        Size, Handle, Size, Data>;
    using GetPasscodeBlob = lvtypes::Ask<"getPasscodeBlobWithReply:", Data>;
    using ChangeSystemSecretWithEscrow =
        lvtypes::Call<"changeSystemSecretWithEscrow:fromOldSecret:oldSize:toNewSecret:newSize:"
                      "opaqueData:keepstate:reply:",
                      Data, Handle, Size, Handle, Size, Data, bool>;
    using ChangeClassKeysGeneration =
        lvtypes::Call<"changeClassKeysGenerationWithSecret:secretSize:generationOption:reply:",
                      Handle, Size, Int>;
    using RegisterBackupBag =
        lvtypes::Call<"registerBackupBag:withSecret:secretSize:reply:", Data, Handle, Size>;
    using GetBackupBlob = lvtypes::Ask<"getBackupBlobreply:", Data>;
    using GetBackupKey = lvtypes::Ask<"getBackupkeyForInodeOrCryptoID:reply:", Data, Int>;
    using StartBackupSession = lvtypes::Call<"startBackupSessionwithReply:">;
    using StopBackupSession = lvtypes::Call<"stopBackupSessionwithReply:">;
    using StashCreate =
        lvtypes::Call<"stashCreatewithSecret:secrestSize:withMode:reply:", Handle, Size, Int>;
    using StashCommit = lvtypes::Call<"stashCommitwithReply:">;
    using StashVerify = lvtypes::Ask<"stashVerifywithReply:", Int>;
    using StashLoad = lvtypes::Ask<"stashLoadwithReply:", Data>;
    using StashDestroy = lvtypes::Call<"stashDestroywithReply:">;
    using IsKeyRollingInProgress = lvtypes::Ask<"isKeyRollingInProgresswithreply:", Int>;
    using Migration = lvtypes::Call<"migrationWithReply:">;
    using GetLockStateInfo = lvtypes::Ask<"getLockSateInfoforUser:WithReply:", Dict, Int>;
    using PasscodeUnlockStart = lvtypes::Call<"passcodeUnlockStartWithReply:">;
    using PasscodeUnlockSuccess = lvtypes::Call<"passcodeUnlockSuccessWithReply:">;
    using PasscodeUnlockFailed = lvtypes::Call<"passcodeUnlockFailedWithReply:">;
    using GetDeviceLockState =
        lvtypes::Ask<"getDeviceLockState:needsExtended:withReply:", Int, Int, bool>;

    // User sessions (22-53).
    using LoadUserSession =
        lvtypes::Ask<"loadUserSession:withSecret:oldSize:reply:", Dict, Dict, Handle, Size>;
    using UnloadUserSession = lvtypes::Call<"unloadUserSession:reply:", Dict>;
    using CreateUserSession =
        lvtypes::Ask<"createUserSession:withSecret:oldSize:withOpaqueData:reply:", Dict, Dict,
                     Handle, Size, Data>;
    using MigrateUserSession =
        lvtypes::Ask<"migrateUserSession:fromfilePath:withSecret:oldSize:withOpaqueData:reply:",
                     Dict, Dict, String, Handle, Size, Data>;
    using RemoveUserSession = lvtypes::Call<"removeUserSession:reply:", Dict>;
    using ListAllUserSessionIDs = lvtypes::Ask<"listAllUserSessionIDsWithAReply:", List>;
    using RetrieveUserSessionBlob = lvtypes::Ask<"retrieveUserSessionBlobwithReply:", Data>;
    using DeleteUserSessionBlob = lvtypes::Call<"deleteUserSessionBlobwithReply:">;
    using SwitchToUserSession =
        lvtypes::Call<"switchToUserSession:withOpaqueData:reply:", Dict, Data>;
    using SetUserSessionSecureBackupBlob =
        lvtypes::Call<"setUserSessionSecureBackupBlob:withReply:", Data>;
    using RetrieveUserSessionSecureBackupBlob =
        lvtypes::Ask<"retrieveUserSessionSecureBackupBlobwithReply:", Data>;
    using DeleteUserSessionSecureBlob = lvtypes::Call<"deleteUserSessionSecureBlobwithReply:">;
    using GetUserSessionAttributes = lvtypes::Ask<"getUserSessionAttributes:reply:", Dict, Dict>;
    using SetUserSessionAttributes = lvtypes::Ask<"setUserSessionAttributes:reply:", Dict, Dict>;
    using ForegroundUserSessionAttributes =
        lvtypes::Ask<"foregroundUserSessionAttributesWithReply:", Dict>;
    using ConfigureLoginUI = lvtypes::Ask<"configureLoginUIWithUserSessionCount:reply:", Dict, Int>;
    using SwitchToLoginUI = lvtypes::Call<"switchToLoginUIUserSessionWithReply:">;
    using AddSyncServiceSource =
        lvtypes::Call<"addSyncServiceSource:toUserSession:withReply:", String, Int>;
    using RemoveSyncServiceSource =
        lvtypes::Call<"removeSyncServiceSource:toUserSession:withReply:", String, Int>;
    using StartUserSyncBubble = lvtypes::Call<"startUserSyncBubble:withReply:", Int>;
    using StopUserSyncBubble = lvtypes::Call<"stoptUserSyncBubble:withReply:", Int>;
    using SetInternalTest = lvtypes::Call<"QLVUserSessionSetInternalTest:withReply:", bool>;
    using CurrentSyncBubbleID = lvtypes::Ask<"currentSyncBubbleIDwithReply:", Int>;
    using ListSyncServiceSources =
        lvtypes::Ask<"listSyncServiceSourcesForUserSession:withReply:", List, Dict>;
    using ListSyncBubbleUsers = lvtypes::Ask<"listSyncBubbleUserswithReply:", List>;
    using ClearSyncBubbleUsers = lvtypes::Call<"clearSyncBubbleUserswithReply:">;
    using LimitNumberOfUserSessions =
        lvtypes::Ask<"limitNumberOfUserSessions:withReply:", Int, Int>;
    using SwitchBlockTasksInfo = lvtypes::Ask<"switchBlockTasksInfoWithReply:", List>;
    using UserSessionLRUInfo = lvtypes::Ask<"userSessionLRUInfoWithReply:", List>;
    using MountUserSessionVolume = lvtypes::Call<"mountUserSessionVolumeforID:withReply:", Int>;
    using UnmountUserSessionVolume = lvtypes::Call<"unmountUserSessionVolumeforID:withReply:", Int>;
    using UserSessionDeviceConfiguration =
        lvtypes::Call<"userSessionDeviceConfigurationInfo:withReply:", Int>;

    // Secure element (54-56).
    using RunekeepEnroll =
        lvtypes::Call<"RunekeepEnrollWithSecret:secretSize:withReply:", Handle, Size>;
    using RunekeepUnlock =
        lvtypes::Ask<"RunekeepUnlockWithSecret:secretSize:withReply:", Int, Handle, Size>;
    using RunekeepDebug = lvtypes::Call<"RunekeepDebugWithDebugMask:withReply:", Int>;

    using endpoints = platform::tube::Endpoints<
        ChangeSystemSecret, GetPasscodeBlob, ChangeSystemSecretWithEscrow,
        ChangeClassKeysGeneration, RegisterBackupBag, GetBackupBlob, GetBackupKey,
        StartBackupSession, StopBackupSession, StashCreate, StashCommit, StashVerify, StashLoad,
        StashDestroy, IsKeyRollingInProgress, Migration, GetLockStateInfo, PasscodeUnlockStart,
        PasscodeUnlockSuccess, PasscodeUnlockFailed, GetDeviceLockState, LoadUserSession,
        UnloadUserSession, CreateUserSession, MigrateUserSession, RemoveUserSession,
        ListAllUserSessionIDs, RetrieveUserSessionBlob, DeleteUserSessionBlob, SwitchToUserSession,
        SetUserSessionSecureBackupBlob, RetrieveUserSessionSecureBackupBlob,
        DeleteUserSessionSecureBlob, GetUserSessionAttributes, SetUserSessionAttributes,
        ForegroundUserSessionAttributes, ConfigureLoginUI, SwitchToLoginUI, AddSyncServiceSource,
        RemoveSyncServiceSource, StartUserSyncBubble, StopUserSyncBubble, SetInternalTest,
        CurrentSyncBubbleID, ListSyncServiceSources, ListSyncBubbleUsers, ClearSyncBubbleUsers,
        LimitNumberOfUserSessions, SwitchBlockTasksInfo, UserSessionLRUInfo, MountUserSessionVolume,
        UnmountUserSessionVolume, UserSessionDeviceConfiguration, RunekeepEnroll, RunekeepUnlock,
        RunekeepDebug>;
};

} // namespace lockvaultd
