#pragma once

#include "consent/sync/PRVDSyncType.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grantd {

// What the sync controller's status text shows, read on its queue.
struct PRVDSyncStatusText {
    bool syncingEnabled = false;
    std::optional<std::string> pairedDeviceStorageRoot;
    bool inProximity = false;
    PRVDSyncType pendingSyncType = PRVDSyncType::None;
    unsigned long pendingDeltaSyncChanges = 0;
    bool batching = false;
    std::optional<std::string> currentSession;
    unsigned long sessionSyncChanges = 0;
    unsigned long sessionPendingConfirmationSyncChanges = 0;
    uint64_t sessionPerMessageTimeoutSecs = 0;
    bool shouldCancelWhenActive = false;
    uint64_t retryCount = 0;
    uint64_t maxRetryCount = 0;
    uint64_t retryIntervalSecs = 0;
    const void* retryBlock = nullptr;
    bool transactionHeld = false;

    // Nine lines, each ending in a line break.
    std::string text() const;
};

} // namespace grantd
