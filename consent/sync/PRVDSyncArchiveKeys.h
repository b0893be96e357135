#pragma once

// The keys of the access actions' keyed archives; the phone reads the same ones.
namespace grantd {

inline constexpr const char* kPRVDSyncServiceIdentifierKey = "PRVDSyncAccessActionServiceIdentifierKey";
inline constexpr const char* kPRVDSyncVersionNumberKey = "PRVDSyncAccessActionVersionNumberKey";
inline constexpr const char* kPRVDSyncChangeTypeKey = "PRVDSyncAccessActionChangeTypeKey";
inline constexpr const char* kPRVDSyncMasterClientIdentifierKey =
    "PRVDSyncAccessActionMasterClientIdentifierKey";
inline constexpr const char* kPRVDSyncSlaveClientIdentifierKey =
    "PRVDSyncAccessActionSlaveClientIdentifierKey";
inline constexpr const char* kPRVDSyncClientTypeKey = "PRVDSyncAccessActionClientTypeKey";
inline constexpr const char* kPRVDSyncUpdateStatusKey = "PRVDSyncUpdateAccessActionStatusKey";

} // namespace grantd
