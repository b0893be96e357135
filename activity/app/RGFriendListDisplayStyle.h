#pragma once

#include "platform/ui/WUColor.h"
#include "platform/ui/WUFont.h"

namespace ringdial {

// How the watch shows the friend list's sort modes: the name font, and the colour that keys
// each mode (the ring whose measure it sorts by).
class RGFriendListDisplayStyle {
public:
    static platform::ui::WUFont nameFont();
    static platform::ui::WUFont lineFont();
    static platform::ui::WUColor keyColorForDisplayMode(int mode);
    static platform::ui::WUColor titleColorForDisplayMode(int mode);
};

} // namespace ringdial
