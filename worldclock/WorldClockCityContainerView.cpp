/*
 * Fills itself with opaque vignette views that serve as numbered slots, and routes a view given
 * with a slot number into the matching one.
 */
#include "worldclock/WorldClockCityContainerView.h"

namespace meridians {

using namespace platform::ui;

WorldClockCityContainerView::WorldClockCityContainerView(Rect frame) : WUView(frame) {
    for (auto& slot : vignettes_) {
        slot = std::make_shared<ZUICVignetteView>();
        slot->opaque = true;
        WUView::addSubview(slot);
        bringSubviewToFront(slot.get());
    }
}

void WorldClockCityContainerView::addSubview(std::shared_ptr<WUView> view, int slot) {
    // A number outside 0 to 3 drops the view.
    if (slot < 0 || slot >= kSlotCount)
        return;
    vignettes_[static_cast<size_t>(slot)]->addSubview(std::move(view));
}

} // namespace meridians
