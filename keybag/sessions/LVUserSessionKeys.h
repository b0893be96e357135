#pragma once

// The session record's keys and the other names clients share with the daemon. The ones
// with a k-constant are the client library's vocabulary; the rest are the daemon's own.
namespace lockvaultd {

// Record keys.
inline constexpr const char* kQLVUserSessionIDKey = "QLVUserSessionID";
inline constexpr const char* kQLVUserSessionGroupIDKey = "QLVUserSessionGroupID";
inline constexpr const char* kQLVUserSessionTypeKey = "QLVUserSessionType";
inline constexpr const char* kQLVUserSessionNameKey = "QLVUserSessionName";
inline constexpr const char* kQLVUserSessionHomeDirKey = "QLVUserSessionHomeDir";
inline constexpr const char* kQLVUserSessionLibqweryHomeDirKey = "QLVUserSessionLibqweryHomeDir";
inline constexpr const char* kQLVUserSessionForegroundKey = "QLVUserSessionForeground";
inline constexpr const char* kQLVUserSessionDirtyKey = "QLVUserSessionDirty";
inline constexpr const char* kQLVUserSessionDisabledKey = "QLVUserSessionDisabled";
inline constexpr const char* kQLVUserSessionQuotaUsedKey = "QLVUserSessionQuotaUsed";
inline constexpr const char* kQLVUserSessionQuotaSoftLimitKey = "QLVUserSessionQuotaSoftLimit";
inline constexpr const char* kQLVUserSessionQuotaLimitKey = "QLVUserSessionQuotaLimit";
inline constexpr const char* kQLVUserSessionUUIDKey = "QLVUserSessionUUID";
inline constexpr const char* kQLVUserSessionAlternateUUIDKey = "QLVUserSessionAlternateUUID";
inline constexpr const char* kQLVUserSessionOpaqueDataKey = "QLVUserSessionOpaque";
inline constexpr const char* kQLVUserSessionShortNameKey = "QLVUserSessionShortName";
inline constexpr const char* kQLVUserSessionFirstNameKey = "QLVUserSessionFirstName";
inline constexpr const char* kQLVUserSessionLastNameKey = "QLVUserSessionLastName";
inline constexpr const char* kQLVUserSessionDisplayNameKey = "QLVUserSessionDisplayName";
inline constexpr const char* kQLVUserSessionFileInfoKey = "QLVUserSessionFileInfo";
inline constexpr const char* kQLVUserSessionLoginTimeStampKey = "QLVUserSessionLoginTimeStamp";
inline constexpr const char* kQLVUserSessionCreateTimeStampKey = "QLVUserSessionCreateTimeStamp";
inline constexpr const char* kQLVUserSessionPushwellIDKey = "QLVUserSessionPushwellID";
inline constexpr const char* kQLVUserSessionAuditorKey = "QLVUserSessionAuditor";
inline constexpr const char* kQLVUserSessionLoginUserKey = "QLVUserSessionLoginUser";
inline constexpr const char* kQLVUserSessionCloudLoginTimeStampKey =
    "QLVUserSessionCloudLoginTimeStamp";
inline constexpr const char* kQLVUserSessionRequiresPasscodeKey = "QLVUserSessionRequiresPasscode";
inline constexpr const char* kQLVUserSessionFirstLoginStartTimeKey =
    "QLVUserSessionFirstLoginStartTime";
inline constexpr const char* kQLVUserSessionFirstLoginEndTimeKey =
    "QLVUserSessionFirstLoginEndTime";
inline constexpr const char* kQLVUserSessionCachedLoginStartTimeKey =
    "QLVUserSessionCachedLoginStartTime";
inline constexpr const char* kQLVUserSessionCachedLoginEndTimeKey =
    "QLVUserSessionCachedLoginEndTime";
inline constexpr const char* kQLVUserSessionLogoutStartTimeKey = "QLVUserSessionLogoutStartTime";
inline constexpr const char* kQLVUserSessionLogoutEndTimeKey = "QLVUserSessionLogoutEndTime";
inline constexpr const char* kQLVUserSessionTotalUsers = "QLVUserSessionTotalUsers";
inline constexpr const char* kQLVUserSessionReqTotalUsers = "QLVUserSessionReqTotalUsers";
inline constexpr const char* kQLVUserSessionEachUserSize = "QLVUserSessionEachUserSize";
inline constexpr const char* kQLVUserSessionTotalDataSize = "QLVUserSessionTotalDataSize";
inline constexpr const char* kQLVUserSessionSystemLoginSize = "QLVUserSessionSystemLoginSize";
inline constexpr const char* kQLVUserSessionPreviousLoggedinIDKey =
    "QLVUserSessionPreviousLoggedinID";
inline constexpr const char* kQLVUserSessionVolumeDeviceNodeKey = "QLVUserSessionVolumeDeviceNode";
inline constexpr const char* kQLVUserSessionVolumeUUIDKey = "QLVUserSessionVolumeUUID";
inline constexpr const char* kQLVUserSessionVolumeMountedKey = "QLVUserSessionVolumeMounted";
inline constexpr const char* kQLVUserSessionUserVolumeTypeKey = "QLVUserSessionVolumeFSType";

// Keys private to the daemon.
inline constexpr const char* kLVUserSessionSyncBootstrapServicesKey =
    "QLVUserSessionSyncBootstrapServices";
inline constexpr const char* kLVUserSessionSyncTasksKey = "QLVUserSessionSyncTasks";
inline constexpr const char* kLVUserSessionNeedsMountKey = "QLVUserSessionNeedsMount";
inline constexpr const char* kLVUserSessionHasSyncBagKey = "QLVUserSessionHasSyncBag";
inline constexpr const char* kLVUserSessionFileSystemSetKey = "QLVUserSessionFileSystemSet";
inline constexpr const char* kLVUserSwitchTaskOpqueDataKey = "UserSwitchTaskOpqueData";
// The option word of a create request: 2 takes the UUID from it, 4 the name.
inline constexpr const char* kLVConfigStateKey = "ConfigState";
inline constexpr int kLVConfigStateTakeUUID = 2;
inline constexpr int kLVConfigStateTakeName = 4;

// Session types.
inline constexpr const char* kQLVUserSessionManagedDevice = "UserSessionManagedDevice";
inline constexpr const char* kQLVUserSessionOther = "UserSessionOther";

// Volume types.
inline constexpr const char* kQLVUserSessionStratafsNativeVolume = "UserVolumeStratafsNative";
inline constexpr const char* kQLVUserSessionStratafsConvertedVolume = "UserVolumeStratafsConverted";
inline constexpr const char* kQLVUserSessionLayerfsPlusVolume = "UserVolumeLayerfsPlus";

// Defined for clients; the daemon does not read them.
inline constexpr const char* kQLVUserSessionDeviceNetworkBGKey = "DeviceNetworkBG";
inline constexpr const char* kQLVDeviceModeKey = "QLVDeviceModeKey";
inline constexpr const char* kQLVDeviceModeSingleUser = "QLVDeviceModeSingleUser";
inline constexpr const char* kQLVDeviceModeMultiUser = "QLVDeviceModeMultiUser";
inline constexpr const char* kQLVUserTypeKey = "QLVUserTypeKey";
inline constexpr const char* kQLVUserTypePermanent = "QLVUserTypePermanent";
inline constexpr const char* kQLVUserTypeEphemeral = "QLVUserTypeEphimeral";

// Keys of a sync task dictionary; the daemon reads only the UUID.
inline constexpr const char* kQLVUserSwitchTaskBootstrapServiceNameKey =
    "UserSwitchTaskBootstrapService";
inline constexpr const char* kQLVUserSwitchTaskNameKey = "UserSwitchTaskName";
inline constexpr const char* kQLVUserSwitchTaskReasonKey = "UserSwitchTaskReason";
inline constexpr const char* kQLVUserSwitchTaskBundleIDKey = "UserSwitchTaskBundleID";
inline constexpr const char* kQLVUserSwitchTaskUUIDKey = "UserSwitchTaskUUID";
inline constexpr const char* kQLVUserSwitchTaskPIDKey = "UserSwitchTaskPID";

// Notifications.
inline constexpr const char* kLockvaultUserChangedNotificationToken =
    "com.velbin.mobile.lockvaultd.user_changed";
inline constexpr const char* kLockvaultUserStartedNotificationToken =
    "com.velbin.mobile.lockvaultd.user_started";

// The login-window session's uid; uids up to the platform's ordinary user are never sessions.
inline constexpr int kLVLoginWindowUID = 502;
inline constexpr int kLVMobileUID = 501;

} // namespace lockvaultd
