#pragma once

#include "platform/ui/WUColor.h"

#include <memory>
#include <string>

namespace platform::ui {

class WUView;

// Posted when the user taps an interactive status-bar title.
inline constexpr const char* ZUICStatusBarTitleTappedNotification =
    "ZUICStatusBarTitleTappedNotification";

// What a controller shows in the status bar while it is on screen.
class ZUICStatusBarItem {
public:
    std::string title;
    WUColor titleColor = WUColor::white();
    bool interactiveTitle = false;
    std::shared_ptr<WUView> titleView;
    void setTitleView(std::shared_ptr<WUView> view) { titleView = std::move(view); }

    // A tap on the title: posts the notification when the title is interactive.
    bool tapTitle() const;
};

} // namespace platform::ui
