#pragma once

#include "platform/app/JXObservedProperty.h"
#include "platform/ui/ZUICNavigationController.h"

#include <memory>

namespace meridians {

// Keeps the controller the navigation controller last finished showing, for the performance
// tests to wait on.
class MRDNavigationControllerDelegate : public platform::ui::ZUICNavigationControllerDelegate {
public:
    void navigationControllerDidShowViewController(platform::ui::ZUICNavigationController&,
                                                   platform::ui::WUViewController& shown,
                                                   bool animated) override;
    platform::app::JXObservedProperty<std::shared_ptr<platform::ui::WUViewController>>
        displayedViewController;
};

} // namespace meridians
