/*
 * Creates a rounded, filled button in the move colour with a centred title that may wrap, and
 * gives it separate looks for the normal and disabled states.
 */
#include "activity/app/WUButtonUtilities.h"

#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIImages.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

namespace ringdial {

using namespace platform::ui;

std::shared_ptr<WUButton> WUButtonUtilities::buttonWithTitle(const std::string& title) {
    auto button = WUButton::buttonWithType(WUButton::Type::Custom);
    // Without clipping, the square background image would cover the rounded corners.
    button->setClipsToBounds(true);
    button->layer().cornerRadius = 6;
    auto& label = button->titleLabel();
    label.font = WUFont::systemFontOfSize(WUScreen::zuic_deviceVariant() == 1 ? 17.5 : 15.5);
    label.numberOfLines = 0;
    label.textAlignment = WUTextAlignment::Center;
    button->setTitle(title, WUControlStateNormal);

    const auto& move = VGUIMetricColors::energyColors();
    button->setTitleColor(WUColor::white(), WUControlStateNormal);
    // A one-colour image is used because a button can hold a background image per state, while its
    // plain background colour is the same in all of them. The disabled state uses the same colour
    // at 0.2 opacity.
    button->setBackgroundImage(vgui_pixelImageWithColor(move.nonGradientTextColor),
                               WUControlStateNormal);
    button->setTitleColor(move.buttonDisabledTextColor, WUControlStateDisabled);
    button->setBackgroundImage(vgui_pixelImageWithColor(move.nonGradientTextColor.withAlpha(0.2)),
                               WUControlStateDisabled);
    // The dimmed colours are the disabled look already.
    button->setAdjustsImageWhenDisabled(false);
    return button;
}

} // namespace ringdial
