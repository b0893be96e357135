#pragma once

#include "platform/ui/WUView.h"
#include "platform/ui/toolkit/ZUICVignetteView.h"

#include <array>
#include <memory>

namespace meridians {

// The city page's still overlay: the map and four slots that every tile puts its labels in,
// 0 the names, 1 the times, 2 the sunrise times, 3 the sunset times.
class WorldClockCityContainerView : public platform::ui::WUView {
public:
    static constexpr int kSlotCount = 4;

    explicit WorldClockCityContainerView(platform::ui::Rect frame = {});
    std::string className() const override { return "WorldClockCityContainerView"; }

    const std::array<std::shared_ptr<platform::ui::ZUICVignetteView>, kSlotCount>&
    vignettes() const {
        return vignettes_;
    }
    void addSubview(std::shared_ptr<platform::ui::WUView> view, int slot);
    using platform::ui::WUView::addSubview;

private:
    std::array<std::shared_ptr<platform::ui::ZUICVignetteView>, kSlotCount> vignettes_;
};

} // namespace meridians
