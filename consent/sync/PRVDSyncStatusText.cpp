#include "consent/sync/PRVDSyncStatusText.h"

#include <cinttypes>
#include <cstdio>

namespace grantd {

namespace {

const char* yesNo(bool value) { return value ? "Yes" : "No"; }

template <class... Args> std::string line(const char* format, Args... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

} // namespace

std::string PRVDSyncStatusText::text() const {
    const std::string type = syncTypeToString(pendingSyncType);
    std::string out = "Sync Status:\n";
    out += line("  syncing enabled: %s\n", yesNo(syncingEnabled));
    out += line("  paired storage root %s\n",
                pairedDeviceStorageRoot.value_or("<not paired>").c_str());
    out += line("  proximity: %s\n", inProximity ? "In" : "Not");
    out += line("  pendingSync -- type: %s, number of pendingDeltaSyncChanges: %lu, batching: %s\n",
                type.c_str(), pendingDeltaSyncChanges, yesNo(batching));
    out += line("  session -- currentSession: %s, sessionSyncChanges.count: %lu, "
                "sessionPendingConfirmationSyncChanges.count:  %lu, per-message timeout %" PRIu64
                " secs.\n",
                currentSession.value_or("<None>").c_str(), sessionSyncChanges,
                sessionPendingConfirmationSyncChanges, sessionPerMessageTimeoutSecs);
    out += line("  session -- ShouldCancelWhenActive: %s\n", yesNo(shouldCancelWhenActive));
    out += line("  retry -- current count: %" PRIu64 ", max count: %" PRIu64 ", interval: %" PRIu64
                " secs, retryBlock: 0x%" PRIxPTR "\n",
                retryCount, maxRetryCount, retryIntervalSecs, reinterpret_cast<uintptr_t>(retryBlock));
    out += line("  transaction -- %s\n", transactionHeld ? "Aquired" : "None");
    return out;
}

} // namespace grantd
