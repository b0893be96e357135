#pragma once

#include "platform/ui/Geometry.h"

namespace platform::ui {

class WUView;

enum class WUTouchPhase { Began, Moved, Ended, Cancelled };

// One finger, in window coordinates; `view` is where it began.
struct WUTouch {
    Point locationInWindow;
    WUTouchPhase phase = WUTouchPhase::Began;
    WUView* view = nullptr;
    int tapCount = 1;

    Point locationInView(const WUView* view) const;
};

} // namespace platform::ui
