#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// Which running process is an app's, as the home screen's services answer it.
namespace platform::termination {

// Where an installed app's bundle is: the application registry answers it.
class ApplicationBundleLocator {
public:
    virtual ~ApplicationBundleLocator() = default;
    // The app's bundle directory; none when no app has the identifier.
    virtual std::optional<std::string> bundlePathForIdentifier(const std::string& bundleId) const = 0;
};

// The lowest pid of the running processes whose executable is the app's (its bundle's
// "BQBundleExecutable", read anew); 0 when the app is unknown or does not run.
pid_t LYSProcessIDForDisplayIdentifier(const std::string& bundleId,
                                       const ApplicationBundleLocator& apps);
// The same, with the app's bundle from the application registry.
pid_t LYSProcessIDForDisplayIdentifier(const std::string& bundleId);

} // namespace platform::termination
