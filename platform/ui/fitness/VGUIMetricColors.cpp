/*
 * Builds three fixed colour sets and picks one by number. Each set is made from three base colours
 * on first use and handed out by reference, so callers share one object for the life of the
 * program. Ring numbers are turned into goal numbers, which keeps the choice in one place.
 */
#include "platform/ui/fitness/VGUIMetricColors.h"

namespace platform::ui {

namespace {
// A family from its dark and light ends; the rest follows from them.
VGUIMetricColors family(WUColor text, WUColor dark, WUColor light) {
    VGUIMetricColors c;
    c.nonGradientTextColor = text;
    c.gradientDarkColor = dark;
    c.gradientLightColor = light;
    // The button colours are the same hues at lower alpha, so what lies behind them shows through.
    c.adjustmentButtonBackgroundColor = dark.withAlpha(0.25);
    c.buttonDisabledTextColor = text.withAlpha(0.4);
    return c;
}
} // namespace

const VGUIMetricColors& VGUIMetricColors::energyColors() {
    static const VGUIMetricColors c =
        family(WUColor::rgb(250, 17, 79), WUColor::rgb(224, 0, 34), WUColor::rgb(255, 76, 156));
    return c;
}

const VGUIMetricColors& VGUIMetricColors::briskColors() {
    static const VGUIMetricColors c =
        family(WUColor::rgb(160, 255, 0), WUColor::rgb(54, 216, 0), WUColor::rgb(198, 255, 0));
    return c;
}

const VGUIMetricColors& VGUIMetricColors::sedentaryColors() {
    static const VGUIMetricColors c =
        family(WUColor::rgb(4, 222, 255), WUColor::rgb(0, 182, 232), WUColor::rgb(0, 250, 208));
    return c;
}

const VGUIMetricColors& VGUIMetricColors::metricColorsForGoalTypeIdentifier(int goalType) {
    if (goalType == 2)
        return briskColors();
    if (goalType == 3)
        return sedentaryColors();
    return energyColors();
}

const VGUIMetricColors& VGUIMetricColors::metricColorsForRingType(int ringType) {
    // Rings count from 0 and goals from 1: ring 1 becomes goal 2, the brisk set.
    return metricColorsForGoalTypeIdentifier(ringType + 1);
}

} // namespace platform::ui
