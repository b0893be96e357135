/*
 * Publishes the controller last shown as an observed property, and offers the same property by key
 * path with its type erased. One key path is known here; others are turned away without touching
 * the property.
 */
#include "worldclock/MRDNavigationControllerDelegate.h"

namespace meridians {

using platform::ui::WUViewController;

void MRDNavigationControllerDelegate::navigationControllerDidShowViewController(
    platform::ui::ZUICNavigationController&, WUViewController& shown, bool) {
    displayedViewController.set(shown.shared_from_this());
}

ZHLKeyValueObservable::Token
MRDNavigationControllerDelegate::addObserverForKeyPath(const std::string& keyPath, unsigned options,
                                                       Observer observer) {
    // An unknown key path registers nothing and gives token 0.
    if (keyPath != kDisplayedViewControllerKeyPath)
        return 0;
    return displayedViewController.addObserver(
        options, [observer](const std::shared_ptr<WUViewController>& shown, const auto&) {
            // A null controller goes out as an empty any, so an observer's pointer any_cast yields
            // null instead of a pointer to a null shared_ptr.
            observer(shown ? std::any(shown) : std::any());
        });
}

void MRDNavigationControllerDelegate::removeObserverForKeyPath(const std::string& keyPath,
                                                               Token token) {
    if (keyPath == kDisplayedViewControllerKeyPath)
        displayedViewController.removeObserver(token);
}

platform::Value
MRDNavigationControllerDelegate::describeValueForKeyPath(const std::string& keyPath) const {
    const auto& shown = displayedViewController.get();
    if (keyPath != kDisplayedViewControllerKeyPath || !shown)
        return platform::Value();
    return platform::Value(shown->className());
}

} // namespace meridians
