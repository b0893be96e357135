/*
 * Keeps a process-wide table from key to weakly held image, with a mutex around lookups, stores
 * and clearing.
 */
#include "worldclock/ZHLLocalizedImageMap.h"

#include "platform/notify/NotificationCenter.h"

#include <map>
#include <mutex>

namespace meridians {

namespace {

struct ImageMap {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<platform::ui::WUImage>> images;

    ImageMap() {
        // The token is dropped because the map is never destroyed, so this observer never needs
        // removing.
        platform::notify::NotificationCenter::defaultCenter().addObserver(
            kZHLClearCachedLocalizedAssetsNotification, [this](const platform::Dictionary&) {
                std::lock_guard<std::mutex> lock(mutex);
                images.clear();
            });
    }
};

// Made on first use and kept for the process.
ImageMap& imageMap() {
    static ImageMap* map = new ImageMap();
    return *map;
}

} // namespace

std::shared_ptr<platform::ui::WUImage> ZHLLocalizedImageMap::imageForKey(const std::string& key) {
    auto& map = imageMap();
    std::lock_guard<std::mutex> lock(map.mutex);
    const auto it = map.images.find(key);
    // An entry whose image has been released gives null, just like a missing key. It stays in the
    // table until it is overwritten or the table is cleared.
    return it == map.images.end() ? nullptr : it->second.lock();
}

void ZHLLocalizedImageMap::setImage(const std::shared_ptr<platform::ui::WUImage>& image,
                                    const std::string& key) {
    auto& map = imageMap();
    std::lock_guard<std::mutex> lock(map.mutex);
    map.images[key] = image;
}

} // namespace meridians
