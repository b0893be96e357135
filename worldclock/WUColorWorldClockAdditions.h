#pragma once

#include "platform/ui/WUColor.h"

namespace meridians {

// The world clock's three colours, each made once per process.
class WUColorWorldClockAdditions {
public:
    static const platform::ui::WUColor& worldClockBackgroundColor();
    // The application's primary colour.
    static const platform::ui::WUColor& worldClockPrimaryColor();
    static const platform::ui::WUColor& worldClockSecondaryTextColor();
};

} // namespace meridians
