#pragma once

#include <cstdint>

namespace appregistry {

// The keys of every session's metadata.
inline constexpr const char* QSTSyncContextUUIDStringKey = "UUIDString";
inline constexpr const char* QSTSyncContextSequenceNumberKey = "sequenceNumber";
inline constexpr const char* QSTSyncContextChangeCountKey = "changeCount";

inline constexpr const char* QSTSyncErrorDomain = "QSTSyncErrorDomain";
inline constexpr int64_t QSTSyncErrorChangeLogTruncated = 3;
inline constexpr const char* QSTSyncErrorChangeLogTruncatedDescription =
    "Change log was truncated when starting a delta sync";

// The companion sync service the plug-in is the master store of, and its queue.
inline constexpr const char* QSTSyncServiceName = "com.velbin.private.quorl.appregistrysync";
inline constexpr int64_t QSTSyncServicePriority = -20;
inline constexpr const char* QSTSyncQueueLabel = "com.velbin.mirlappregistry.sync";
// Posted by hand (a test, tubectl): the next session is a full one.
inline constexpr const char* QSTFullSyncNotification = "com.velbin.mirlappregistry.fullsync";

// The last successful session's anchor, in the host's user defaults.
inline constexpr const char* QSTPersistedUUIDKey = "QSTApplicationWorkspaceObserverRNUUID";
inline constexpr const char* QSTPersistedSequenceNumberKey =
    "QSTApplicationWorkspaceObserverRNSequenceNumber";

} // namespace appregistry
