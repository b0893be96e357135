#pragma once

#include "platform/foundation/Value.h"
#include "platform/termination/DisplayIdentifierProcess.h"

#include <optional>
#include <string>
#include <vector>

// What the daemon asks the application registry about an app. The registry daemon answers it
// once its client lands; until then the daemon is handed an implementation in its environment.
namespace grantd {

struct PRVPlugInProxy {
    std::string bundleIdentifier;
    std::string bundleVersion;
};

struct PRVApplicationProxy {
    std::string localizedName;
    std::optional<std::string> bundleURL; // the bundle directory
    bool isInstalled = false;
    std::vector<PRVPlugInProxy> addonkitPlugins;
    std::optional<platform::Dictionary> entitlements;
};

// A look-up that tells "no such app" apart from "the registry could not be asked".
struct PRVApplicationLookup {
    std::optional<PRVApplicationProxy> app;
    bool answered = true; // false: nothing is known, not even that the app is missing
};

class PRVApplicationRegistry : public platform::termination::ApplicationBundleLocator {
public:
    // None when the registry has nothing for the identifier; `placeholder` NO leaves out
    // apps still being installed.
    virtual std::optional<PRVApplicationProxy>
    applicationProxyForIdentifier(const std::string& bundleId, bool placeholder = true) const = 0;
    // Whether the registry answers at all; an empty look-up means "not there" only then.
    virtual bool registryAnswers() const { return true; }

    PRVApplicationLookup lookUpApplication(const std::string& bundleId, bool placeholder) const {
        auto app = applicationProxyForIdentifier(bundleId, placeholder);
        const bool found = app.has_value();
        return {std::move(app), found || registryAnswers()};
    }

    std::optional<std::string> bundlePathForIdentifier(const std::string& bundleId) const override {
        auto proxy = applicationProxyForIdentifier(bundleId, false);
        if (!proxy)
            return std::nullopt;
        return proxy->bundleURL;
    }
};

} // namespace grantd
