#pragma once

// Names that the connectivity daemon and the framework in the apps share: services,
// entitlements, notifications, the files inside an app's data container and the keys of the
// stored transfer results.
namespace platform::tetherlink {

inline constexpr const char* kTQServiceName = "com.velbin.tetherd";
inline constexpr const char* kTQPrivateServiceName = "com.velbin.tetherd.private";

// Entitlements of a connecting process.
inline constexpr const char* TQServiceIncreasedPriorityTrafficEntitlement =
    "com.velbin.tetherlink.increased-priority-traffic";
inline constexpr const char* TQServiceAlwaysReachableEntitlement =
    "com.velbin.tetherlink.always-reachable";
inline constexpr const char* TQPrivateServiceComplicationsManagerEntitlement =
    "com.velbin.tetherlink.private.complications-manager";
inline constexpr const char* TQPrivateServiceTestToolEntitlement =
    "com.velbin.tetherlink.private.test-tool";

// Process-wide notifications.
inline constexpr const char* TQServiceListenerResumedNotification =
    "com.velbin.tetherlink.service.listener-resumed";
inline constexpr const char* TQPrivateServiceShouldConnectNotification =
    "com.velbin.tetherlink.private.should-connect";

// Files inside the folders of an app's data container.
inline constexpr const char* TQSessionFilePersistentFileName = "SessionFile.archive";
inline constexpr const char* TQFileTransferDataFileName = "FileTransfer.archive";
inline constexpr const char* TQFileTransferResultsFileName = "FileTransferResult.archive";
inline constexpr const char* TQUserInfoTransferObjectFileName = "UserInfoTransfer.archive";
inline constexpr const char* TQUserInfoTransferResultsFileName = "UserInfoTransferResult.archive";
inline constexpr const char* TQComplicationUserInfoIDFileName = "CurrentComplicationUserInfoID";
inline constexpr const char* TQApplicationContextFileName = "ApplicationContext.data";
inline constexpr const char* TQUserInfoTransferWireDataFileName = "UserInfoTransferWireData";

// Keys of an archived transfer result (empty for success).
inline constexpr const char* TQFileTransferResultErrorKey = "TQFileTransferResultError";
inline constexpr const char* TQUserInfoTransferResultErrorKey = "TQUserInfoTransferResultError";

} // namespace platform::tetherlink
