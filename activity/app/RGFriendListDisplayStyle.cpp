/*
 * Picks the friend list's fonts by device variant and its colours by sort mode. It keeps no state,
 * so each call works the answer out again. The title colour is taken from the key colour, which
 * keeps the list's header and its rows in the same hue.
 */
#include "activity/app/RGFriendListDisplayStyle.h"

#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

namespace ringdial {

using namespace platform::ui;

WUFont RGFriendListDisplayStyle::nameFont() {
    return WUFont::systemFontOfSize(WUScreen::zuic_deviceVariant() == 1 ? 15 : 14,
                                    WUFontWeight::Medium);
}

WUFont RGFriendListDisplayStyle::lineFont() {
    return WUFont::systemFontOfSize(WUScreen::zuic_deviceVariant() == 1 ? 14 : 13);
}

WUColor RGFriendListDisplayStyle::keyColorForDisplayMode(int mode) {
    // Modes 0, 1 and 4 reach the default, and so does a number outside the known modes, so a
    // colour comes back for any input.
    switch (mode) {
    case 2:
        return VGUIMetricColors::briskColors().nonGradientTextColor;
    case 3:
    case 5:
        return VGUIMetricColors::sedentaryColors().nonGradientTextColor;
    default: // move percent, calories, workouts
        return VGUIMetricColors::energyColors().nonGradientTextColor;
    }
}

WUColor RGFriendListDisplayStyle::titleColorForDisplayMode(int mode) {
    return keyColorForDisplayMode(mode);
}

} // namespace ringdial
