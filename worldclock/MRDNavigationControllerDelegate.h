/*
 * Joins two roles in one object: the navigation controller reports each finished showing to it,
 * and observers follow the result through a string key path. The value travels as a std::any
 * holding a shared_ptr to the base controller class, so observers must cast to exactly that type
 * before narrowing it.
 */
#pragma once

#include "platform/app/JXObservedProperty.h"
#include "platform/ui/ZUICNavigationController.h"
#include "worldclock/ZHLKeyValueObservable.h"

#include <memory>

namespace meridians {

inline constexpr const char* kDisplayedViewControllerKeyPath = "displayedViewController";

// Keeps the controller the navigation controller last finished showing, for the performance
// tests to wait on.
class MRDNavigationControllerDelegate : public platform::ui::ZUICNavigationControllerDelegate,
                                        public ZHLKeyValueObservable {
public:
    void navigationControllerDidShowViewController(platform::ui::ZUICNavigationController&,
                                                   platform::ui::WUViewController& shown,
                                                   bool animated) override;
    // Holds a strong reference, so the controller shown last stays alive until another showing
    // replaces it.
    platform::app::JXObservedProperty<std::shared_ptr<platform::ui::WUViewController>>
        displayedViewController;

    Token addObserverForKeyPath(const std::string& keyPath, unsigned options,
                                Observer observer) override;
    void removeObserverForKeyPath(const std::string& keyPath, Token token) override;
    platform::Value describeValueForKeyPath(const std::string& keyPath) const override;
    std::string description() const override { return "MRDNavigationControllerDelegate"; }
};

} // namespace meridians
