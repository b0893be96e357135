#include "worldclock/MRDNavigationControllerDelegate.h"

namespace meridians {

void MRDNavigationControllerDelegate::navigationControllerDidShowViewController(
    platform::ui::ZUICNavigationController&, platform::ui::WUViewController& shown, bool) {
    displayedViewController.set(shown.shared_from_this());
}

} // namespace meridians
