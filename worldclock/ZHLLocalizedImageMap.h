#pragma once

#include "platform/ui/WUImage.h"

#include <memory>
#include <string>

namespace meridians {

inline constexpr const char* kZHLClearCachedLocalizedAssetsNotification =
    "ZHLClearCachedLocalizedAssets";
inline constexpr const char* kZHLRebuildLocalizedUINotification = "ZHLRebuildLocalizedUI";

// The time apps' one map of localised images by key. It holds the images weakly, and
// empties when the localised assets are cleared.
class ZHLLocalizedImageMap {
public:
    static std::shared_ptr<platform::ui::WUImage> imageForKey(const std::string& key);
    static void setImage(const std::shared_ptr<platform::ui::WUImage>& image,
                         const std::string& key);
};

} // namespace meridians
