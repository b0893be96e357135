#pragma once

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUImage.h"

#include <memory>
#include <string>

namespace meridians {

// Loads a base name's image for the current locale: the image "BASE-SUFFIX", else "BASE",
// kept in the localised image map under the base name.
class ZHLBaseLocalizedImageLoader {
public:
    ZHLBaseLocalizedImageLoader();
    virtual ~ZHLBaseLocalizedImageLoader();
    ZHLBaseLocalizedImageLoader(const ZHLBaseLocalizedImageLoader&) = delete;
    ZHLBaseLocalizedImageLoader& operator=(const ZHLBaseLocalizedImageLoader&) = delete;

    std::shared_ptr<platform::ui::WUImage> loadImageWithBaseName(const std::string& baseName);

    virtual void _recreateLocaleDependentAssets() {}
    virtual std::string _generateLocalizedImageNameSuffix() { return ""; }

private:
    platform::notify::NotificationCenter::Token observer_ = 0;
};

} // namespace meridians
