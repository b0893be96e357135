#pragma once

#include "platform/ui/JXAttributedString.h"

#include <string>

namespace platform::ui {

// Finding text as a reader would: in the current locale, ignoring case and accents.
class JXStringSearch {
public:
    // The first match of `search` in `text` (byte offsets), or a range not found.
    static JXRange localizedStandardRangeOfString(const std::string& text,
                                                  const std::string& search);
};

} // namespace platform::ui
