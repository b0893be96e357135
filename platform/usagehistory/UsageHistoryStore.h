#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <string>
#include <vector>

// Our record of app use, the stand-in for the platform's usage-history service: a list of
// (bundle identifier, date) entries in the order they were made, kept in
// <root>/private/var/db/usagehistory/history.plist and changed under a file lock. The
// application-state facility adds one whenever an app comes to the foreground.
namespace platform::usagehistory {

inline constexpr const char* kUsageHistoryStorePath = "/private/var/db/usagehistory/history.plist";
// The oldest entries go beyond this many, so that the store stays bounded.
inline constexpr size_t kUsageHistoryStoreLimit = 20000;

struct UsageEntry {
    Value value; // the bundle identifier, a string
    Date date;
};

class UsageHistoryStore {
public:
    // Adds an entry for the bundle at the date; false when it cannot be stored.
    static bool recordUse(const std::string& bundleId, Date date);
    // The entries in store order; a bad entry is skipped (and logged).
    static std::vector<UsageEntry> entries();
};

} // namespace platform::usagehistory
