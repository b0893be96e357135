#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::a11y {

// An accessibility bundle's principal object: its entry point ("<principal class>Create")
// returns it as a pointer to this interface. The host initialises it when asked; the bundle
// installs its categories then.
class WUAccessibilityBundle {
public:
    virtual ~WUAccessibilityBundle() = default;

    // Further bundles to load; none.
    virtual std::optional<std::vector<std::string>> accessibilityBundles() const = 0;
    virtual void accessibilityInitializeBundle() = 0;
};

} // namespace platform::a11y
