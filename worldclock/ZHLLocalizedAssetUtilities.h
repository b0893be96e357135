#pragma once

#include "platform/ui/WUImage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace meridians {

class ZHLLocalizedAssetUtilities {
public:
    // Through one shared loader; an image already kept for the base name wins whatever the
    // numeral.
    static std::shared_ptr<platform::ui::WUImage> imageWithBaseName(const std::string& baseName,
                                                                    int32_t suffixNumeral);
};

} // namespace meridians
