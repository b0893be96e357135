/*
 * Tests a touch against the bounds adjusted by the stored insets, or in the button's usual way
 * until insets are set.
 */
#include "activity/app/QGVAdjustAcceptAdjustableButton.h"

namespace ringdial {

bool QGVAdjustAcceptAdjustableButton::pointInside(platform::ui::Point p) const {
    if (!insetSet_)
        return WUButton::pointInside(p);
    return platform::ui::WUEdgeInsetsInsetRect(bounds(), hitTargetInsets_).contains(p);
}

} // namespace ringdial
