/*
 * Turns one locale notification into two of the app's own for as long as the object lives, so an
 * instance must be kept for the changes to be passed on.
 */
#include "worldclock/ZHLLocaleSentinel.h"

#include "platform/app/WUApplication.h"
#include "worldclock/ZHLLocalizedImageMap.h"

namespace meridians {

ZHLLocaleSentinel::ZHLLocaleSentinel() {
    observer_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        platform::app::JXCurrentLocaleDidChangeNotification, [](const platform::Dictionary&) {
            auto& center = platform::notify::NotificationCenter::defaultCenter();
            // Clearing is posted before rebuilding, so that a rebuilt interface does not pick up
            // images kept for the old locale.
            center.post(kZHLClearCachedLocalizedAssetsNotification);
            center.post(kZHLRebuildLocalizedUINotification);
        });
}

ZHLLocaleSentinel::~ZHLLocaleSentinel() {
    platform::notify::NotificationCenter::defaultCenter().removeObserver(observer_);
}

} // namespace meridians
