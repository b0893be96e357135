/*
 * Looks an image up in the shared map first and goes to the bundle only when the map has no live
 * one, while an observer held for the loader's lifetime passes asset clearing on to subclasses.
 */
#include "worldclock/ZHLBaseLocalizedImageLoader.h"

#include "worldclock/MRDBundleImage.h"
#include "worldclock/ZHLLocalizedImageMap.h"

namespace meridians {

ZHLBaseLocalizedImageLoader::ZHLBaseLocalizedImageLoader() {
    observer_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        kZHLClearCachedLocalizedAssetsNotification,
        [this](const platform::Dictionary&) { _recreateLocaleDependentAssets(); });
}

// The observer's block holds a bare this, so it must be removed before the loader goes.
ZHLBaseLocalizedImageLoader::~ZHLBaseLocalizedImageLoader() {
    platform::notify::NotificationCenter::defaultCenter().removeObserver(observer_);
}

std::shared_ptr<platform::ui::WUImage>
ZHLBaseLocalizedImageLoader::loadImageWithBaseName(const std::string& baseName) {
    if (auto known = ZHLLocalizedImageMap::imageForKey(baseName))
        return known;
    auto image = MRDBundleImage(baseName + "-" + _generateLocalizedImageNameSuffix());
    if (!image)
        image = MRDBundleImage(baseName);
    // A miss is stored as null too; the next lookup then finds nothing and tries the bundle again.
    ZHLLocalizedImageMap::setImage(image, baseName);
    return image;
}

} // namespace meridians
