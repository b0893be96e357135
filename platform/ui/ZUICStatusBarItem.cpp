/*
 * Turns a tap on an interactive title into a default-center notification, and tells the caller
 * whether one was posted.
 */
#include "platform/ui/ZUICStatusBarItem.h"

#include "platform/notify/NotificationCenter.h"

namespace platform::ui {

bool ZUICStatusBarItem::tapTitle() const {
    if (!interactiveTitle)
        return false;
    platform::notify::NotificationCenter::defaultCenter().post(
        ZUICStatusBarTitleTappedNotification);
    return true;
}

} // namespace platform::ui
