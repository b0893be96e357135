#pragma once

#include "platform/foundation/JXCalendar.h"

#include <optional>
#include <string>

namespace platform {

enum class JXDateComponentsFormatterUnitsStyle {
    Positional = 0,  // "2:05"
    Abbreviated = 1, // "2h 5m"
    Short = 2,       // "2 hr, 5 min"
    Full = 3,        // "2 hours, 5 minutes"
};

enum JXDateComponentsFormatterZeroFormattingBehavior : unsigned {
    JXDateComponentsFormatterZeroFormattingBehaviorDefault = 1,
    JXDateComponentsFormatterZeroFormattingBehaviorDropAll = 14,
    JXDateComponentsFormatterZeroFormattingBehaviorPad = 0x10000,
};

// Hours, minutes and seconds as words of the current locale (ICU's unit names and list
// patterns). Zero units are dropped, unless padding, which keeps every allowed unit and gives
// each after the first two digits ("2h 05m", "0h 59m").
class JXDateComponentsFormatter {
public:
    JXDateComponentsFormatterUnitsStyle unitsStyle =
        JXDateComponentsFormatterUnitsStyle::Positional;
    unsigned zeroFormattingBehavior = JXDateComponentsFormatterZeroFormattingBehaviorDefault;
    unsigned allowedUnits = JXCalendarUnitHour | JXCalendarUnitMinute | JXCalendarUnitSecond;

    // Of the allowed units that the components set; none when they set none.
    std::optional<std::string> stringFromDateComponents(const JXDateComponents& components) const;
    std::optional<std::string> stringFromTimeInterval(double seconds) const;
};

} // namespace platform
