#pragma once

#include "platform/ui/JXAttributedString.h"

#include <string>

namespace platform::hourkit {

// How far another zone is from here, in words of the current locale. Offsets are seconds of
// the other zone ahead of the device's.
class TMKWorldClockTimeFormatter {
public:
    // "Yesterday", "Today" or "Tomorrow": the other zone's date now against the device's.
    static std::string dayForOffset(double offsetSeconds);
    // "+5HRS", "-1HR", "+5:45HRS", "+0HRS"; with caps the unit's run carries
    // TMKWorldClockCapsAttribute, for the small-caps font.
    static platform::ui::JXAttributedString differenceForOffset(double offsetSeconds, bool caps);
};

} // namespace platform::hourkit
