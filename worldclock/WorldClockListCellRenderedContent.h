#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/WUView.h"
#include "worldclock/WorldClockListCellConstants.h"

#include <memory>

namespace meridians {

// Draws a row's platter, city name and day line in one view: only the time is a live label.
class WorldClockListCellRenderedContent : public platform::ui::WUView {
public:
    explicit WorldClockListCellRenderedContent(const WorldClockListCellConstants& constants)
        : constants_(constants) {}
    std::string className() const override { return "WorldClockListCellRenderedContent"; }

    std::weak_ptr<platform::ui::WULabel> cityLabel;
    std::weak_ptr<platform::ui::WULabel> dayDifferenceLabel;

    void drawRect(platform::gfx::Context& ctx, platform::ui::Rect rect) override;
    // Redraws only when the rectangle changed.
    void setFrameRedrawing(platform::ui::Rect frame);

    static bool isAllArabic(const std::string& text);

private:
    void drawLabel(platform::gfx::Context& ctx, platform::ui::WULabel& label, double baseline,
                   double raise);

    WorldClockListCellConstants constants_;
};

} // namespace meridians
