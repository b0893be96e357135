#pragma once

#include "platform/ui/WUView.h"

namespace meridians {

// A city's round marker on the world map: filled in the app's colour, ringed in white.
class WorldClockMapLocationView : public platform::ui::WUView {
public:
    WorldClockMapLocationView(platform::ui::Rect frame, float strokeWidth);
    // Without a stroke width: says so in the log and takes a wide one.
    explicit WorldClockMapLocationView(platform::ui::Rect frame);
    std::string className() const override { return "WorldClockMapLocationView"; }

    float strokeWidth() const { return strokeWidth_; }
    void drawRect(platform::gfx::Context& ctx, platform::ui::Rect rect) override;

private:
    float strokeWidth_;
};

} // namespace meridians
