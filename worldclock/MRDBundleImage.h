#pragma once

#include "platform/ui/WUImage.h"

#include <memory>
#include <string>

namespace meridians {

// The app's own image of that name: from its bundle, or, run from the build, from the images
// the build drew; with `forScreen`, the one drawn for the device's screen. Null when neither
// has it.
std::shared_ptr<platform::ui::WUImage> MRDBundleImage(const std::string& name,
                                                      bool forScreen = false);

} // namespace meridians
