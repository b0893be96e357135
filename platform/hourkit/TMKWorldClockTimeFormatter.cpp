/*
 * Words a zone's distance from the device in two ways, as a day name and as signed hours. The day
 * name shifts the present instant by the offset, places it against the device's own day and has
 * ICU word the result. The difference is arithmetic on the offset alone, reading neither clock nor
 * locale.
 */
#include "platform/hourkit/TMKWorldClockTimeFormatter.h"

#include "platform/foundation/JXLocale.h"
#include "platform/hourkit/TMKDate.h"
#include "platform/hourkit/TMKTextAttributes.h"

#include <cmath>
#include <cstdio>
#include <unicode/reldatefmt.h>

namespace platform::hourkit {

namespace {

// -1, 0 or +1: which day the shifted clock shows against today's. A shifted time exactly at
// the next midnight is still today's last instant.
int dayOffset(double offsetSeconds) {
    // At 22:00 on a 24-hour day, +18000 lands at 03:00 past the next midnight and gives 1, while
    // +7200 lands on midnight itself and gives 0.
    const Date now = TMKDate::unmodifiedDate();
    const Date shifted(now.secondsSinceReference() + offsetSeconds);
    if (shifted < TMKStartOfDayForDate(now))
        return -1;
    if (shifted > TMKStartOfNextDayForDate(now))
        return 1;
    return 0;
}

std::string relativeDay(int offset) {
    const icu::Locale locale(JXLocale::currentLocaleIdentifier().c_str());
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter f(locale, nullptr, UDAT_STYLE_LONG,
                                     UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
    const UDateDirection direction =
        offset < 0 ? UDAT_DIRECTION_LAST : (offset > 0 ? UDAT_DIRECTION_NEXT : UDAT_DIRECTION_THIS);
    icu::UnicodeString text;
    f.format(direction, UDAT_ABSOLUTE_DAY, text, status);
    std::string out;
    text.toUTF8String(out);
    // ICU calls do nothing once status holds a failure, so one check covers both the constructor
    // and format().
    if (U_FAILURE(status) || out.empty())
        return offset < 0 ? "Yesterday" : (offset > 0 ? "Tomorrow" : "Today");
    return out;
}

} // namespace

std::string TMKWorldClockTimeFormatter::dayForOffset(double offsetSeconds) {
    return relativeDay(dayOffset(offsetSeconds));
}

platform::ui::JXAttributedString
TMKWorldClockTimeFormatter::differenceForOffset(double offsetSeconds, bool caps) {
    // Rounded before the split, so the minutes part stays within 0 to 59: 3599 seconds become 60
    // minutes and "+1HR", 20700 become 345 and "+5:45HRS".
    const long minutes = std::lround(std::fabs(offsetSeconds) / 60);
    char number[32];
    if (minutes % 60 == 0)
        std::snprintf(number, sizeof number, "%c%ld", offsetSeconds < 0 ? '-' : '+', minutes / 60);
    else
        std::snprintf(number, sizeof number, "%c%ld:%02ld", offsetSeconds < 0 ? '-' : '+',
                      minutes / 60, minutes % 60);
    const std::string unit = minutes == 60 ? "HR" : "HRS";
    platform::ui::JXAttributedString out(std::string(number) + unit);
    if (caps) {
        platform::ui::JXTextAttributes marked;
        marked.markers.insert(TMKWorldClockCapsAttribute);
        out.addAttributes(marked, {std::char_traits<char>::length(number), unit.size()});
    }
    return out;
}

} // namespace platform::hourkit
