/*
 * Hands out shared colours as function-local statics: each is built on its first call, and later
 * calls return a reference to the same object.
 */
#include "worldclock/WUColorWorldClockAdditions.h"

#include "platform/app/WUApplication.h"

namespace meridians {

using platform::ui::WUColor;

const WUColor& WUColorWorldClockAdditions::worldClockBackgroundColor() {
    static const WUColor color = WUColor::black();
    return color;
}

const WUColor& WUColorWorldClockAdditions::worldClockPrimaryColor() {
    // The first call settles this value, fallback included; later changes to
    // primaryApplicationColor do not reach it.
    static const WUColor color = [] {
        auto* app = platform::app::WUApplication::sharedApplication();
        return app ? app->primaryApplicationColor : WUColor::rgb(255, 149, 0);
    }();
    return color;
}

const WUColor& WUColorWorldClockAdditions::worldClockSecondaryTextColor() {
    static const WUColor color = WUColor::white();
    return color;
}

} // namespace meridians
