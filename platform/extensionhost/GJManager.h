#pragma once

#include "platform/extensionhost/GJPlugInRegistry.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <sys/types.h>

namespace platform::extensionhost {

inline constexpr const char* GJManagerContainingIdentifierKey = "GJManagerContainingIdentifier";
inline constexpr const char* GJManagerContainingPathKey = "GJManagerContainingPath";
inline constexpr const char* GJManagerPlugInBundleIdentifierKey = "GJManagerPlugInBundleIdentifier";
inline constexpr const char* GJManagerPlugInPathKey = "GJManagerPlugInPath";

// What the extension host knows of a running process that is a plug-in.
class GJManager {
public:
    explicit GJManager(std::shared_ptr<const GJPlugInRegistry> registry)
        : registry_(std::move(registry)) {}

    // Over the application registry's installed apps.
    static GJManager& defaultManager();

    // The four keys of the plug-in whose executable (its bundle's "BQBundleExecutable", read
    // anew) the process runs; none for a process that runs no plug-in's executable.
    std::optional<Dictionary> informationForPlugInWithPid(pid_t pid) const;

private:
    std::shared_ptr<const GJPlugInRegistry> registry_;
};

} // namespace platform::extensionhost
