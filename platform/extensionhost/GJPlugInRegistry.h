#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

// The installed plug-ins the extension host knows, as the application registry records them.
namespace platform::extensionhost {

struct GJPlugInRecord {
    std::string bundleIdentifier;
    std::string path; // the plug-in's bundle directory
    std::string containingIdentifier;
    std::string containingPath; // the containing app's bundle directory
    Dictionary attributes;      // the extension attributes of its Info.plist
};

// Asked on every call: an edit of the registry shows at the next one.
class GJPlugInRegistry {
public:
    virtual ~GJPlugInRegistry() = default;
    virtual std::vector<GJPlugInRecord> plugIns() const = 0;
    // The innermost plug-in whose bundle folder holds the path, such as its executable's.
    virtual std::optional<GJPlugInRecord> plugInHolding(const std::string& path) const;
};

} // namespace platform::extensionhost
