#pragma once

#include "platform/ui/WUImage.h"

#include <memory>
#include <string>

namespace platform::ui {

// Named PNG images of a bundle folder: NAME-VARIANT@2x.png for the screen variant when asked,
// else NAME@2x.png, else NAME.png (at scale 1).
class ZUICResources {
public:
    static std::shared_ptr<WUImage> imageNamed(const std::string& name,
                                               const std::string& bundlePath, bool shouldCache,
                                               bool useDeviceVariant);
    // The toolkit's own images, for the screen variant.
    static std::shared_ptr<WUImage> imageNamed(const std::string& name, bool shouldCache);
    // Drawn by the build (see velbin_ui_images).
    static std::string toolkitBundlePath();
    static void clearCache();
};

} // namespace platform::ui
