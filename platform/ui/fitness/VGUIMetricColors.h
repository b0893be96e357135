#pragma once

#include "platform/ui/WUColor.h"

#include <memory>
#include <string>

namespace platform::ui {

// Two colours a ring or bar blends between, top (start) to bottom (end).
struct VGUIGradient {
    WUColor startColor;
    WUColor endColor;
    bool operator==(const VGUIGradient&) const = default;
};

// The colours of one fitness metric: Move (energy), Exercise (brisk) or Stand (sedentary).
class VGUIMetricColors {
public:
    static const VGUIMetricColors& energyColors();
    static const VGUIMetricColors& briskColors();
    static const VGUIMetricColors& sedentaryColors();
    // By goal type: 1 Move, 2 Exercise, 3 Stand; anything else is Move's.
    static const VGUIMetricColors& metricColorsForGoalTypeIdentifier(int goalType);
    // By ring type: 0 Move, 1 Exercise, 2 Stand; anything else is Move's.
    static const VGUIMetricColors& metricColorsForRingType(int ringType);
    static WUColor systemGrayTextColor() { return WUColor::rgb(142, 142, 147); }
    static std::shared_ptr<VGUIGradient> newGradientForStartColor(const WUColor& start,
                                                                  const WUColor& end) {
        return std::make_shared<VGUIGradient>(VGUIGradient{start, end});
    }

    WUColor nonGradientTextColor;
    WUColor gradientDarkColor;
    WUColor gradientLightColor;
    WUColor adjustmentButtonBackgroundColor;
    WUColor buttonDisabledTextColor;
};

} // namespace platform::ui
