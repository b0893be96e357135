#pragma once

#include "installhelper/bundles/ZEExecutableBundle.h"

namespace installhelper {

// The watch app embedded in another bundle: in its "Watch" directory, or in its watch-app
// extension for the first generation.
class ZEEmbeddedWatchBundle : public ZEExecutableBundle {
public:
    const char* className() const override { return "ZEEmbeddedWatchBundle"; }
    uint8_t bundleType() override { return kZEBundleTypeEmbeddedWatchApp; }
    // Its minimum OS version is one a known watch runs.
    bool isApplicableToKnownCorvaneVersion() { return isApplicableToOSVersion("4.9.9", nullptr); }

protected:
    friend class ZEBundle;
    ZEEmbeddedWatchBundle() = default;
};

} // namespace installhelper
