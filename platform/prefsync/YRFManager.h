#pragma once

#include "platform/foundation/Value.h"

#include <set>
#include <string>

namespace platform::prefsync {

// Where the syncs asked for are recorded (a device path): an array of dictionaries with
// "Kind" ("mirl" or "userDefaults"), "Domain", and "Values" (each key with the value it
// held, absent keys left out). Only the newest kMaxRecordedSyncs are kept.
inline constexpr const char* kRecordedSyncsPath = "/private/var/db/prefsync/Syncs.plist";
inline constexpr size_t kMaxRecordedSyncs = 256;
inline constexpr const char* kSyncKindMirl = "mirl";
inline constexpr const char* kSyncKindUserDefaults = "userDefaults";

// Asks for keys of a preference domain to be copied to the paired device.
class YRFManager {
public:
    // The watch-app side of the domain.
    void synchronizeMirlDomain(const std::string& domain, const std::set<std::string>& keys);
    // The plain user defaults of the domain.
    void synchronizeUserDefaultsDomain(const std::string& domain, const std::set<std::string>& keys);
};

// The recorded syncs, oldest first.
Array copyRecordedSyncs();

} // namespace platform::prefsync
