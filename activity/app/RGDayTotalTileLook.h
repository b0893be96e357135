#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <memory>
#include <string>

namespace ringdial {

// The one look of the day-total tiles (steps, distance, flights, workouts): a grey title line
// above a large value, both placed by their baselines.
class RGDayTotalTileLook {
public:
    static const platform::ui::WUColor& tileColor();
    static void applyBackground(platform::ui::VGUITileView& tile);
    static std::shared_ptr<platform::ui::WULabel> makeTitleLabel(const std::string& title);
    static std::shared_ptr<platform::ui::WULabel> makeValueLabel();
    // The display font of the value line, at its size for the device variant.
    static platform::ui::WUFont valueFont();
    static double titleBaseline();
    static double valueBaseline();
    // Puts the label's baseline at `baseline`, 5 points in from the leading edge, no wider
    // than the tile allows.
    static void placeLabel(platform::ui::WULabel& label, const platform::ui::VGUITileView& tile,
                           double baseline);
    // Text upper-cased as the current locale does it.
    static std::string localizedUppercaseString(const std::string& text);
};

} // namespace ringdial
