#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace platform::tubectl {

// Runs tubectl again as a throw-away copy of itself signed with the platform key, so a
// daemon sees the identifier and entitlements given on the command line. For tests and for
// poking a daemon by hand; only root, who holds the platform key, may do it.
//
// Its options (each takes a value):
//   --entitlement name=value   (true/false are booleans, anything else a string; repeatable)
//   --entitlements FILE        (a property-list dictionary of entitlements)
//   --identifier ID            (default com.velbin.tubectl)
//   --key FILE                 (default $VELBIN_PLATFORM_KEY)
class SelfSigning {
public:
    static constexpr const char* kDefaultIdentifier = "com.velbin.tubectl";

    static bool isOption(const std::string& name);
    Status addOption(const std::string& name, const std::string& value);
    // Some signing option was given.
    bool requested() const { return requested_; }

    // Refuses unless root with a usable key; then copies /proc/self/exe, signs the copy and
    // executes it with `argv` (argv[0] included). Returns only on failure. The copy is
    // unlinked before it runs, so nothing is left behind.
    Status execSignedCopy(const std::vector<std::string>& argv) const;

private:
    bool requested_ = false;
    std::string identifier_ = kDefaultIdentifier;
    Dictionary entitlements_;
    std::string keyPath_;
};

} // namespace platform::tubectl
