/*
 * Turns hours, minutes and seconds into text, either as a clock reading or as the locale's unit
 * words. An interval is first split into the allowed units, then takes the same path as ready-made
 * components. That path gathers the units both allowed and set, largest first, and either joins
 * them with colons or formats each through ICU and joins the words with ICU's list pattern. The
 * locale is read anew on each call that needs words, so a change shows at the next call.
 */
#include "platform/foundation/JXDateComponentsFormatter.h"

#include "platform/foundation/JXLocale.h"

#include <cmath>
#include <memory>
#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <vector>

namespace platform {

namespace {

struct Part {
    int value;
    icu::MeasureUnit unit;
};

UNumberUnitWidth unitWidth(JXDateComponentsFormatterUnitsStyle style) {
    switch (style) {
    case JXDateComponentsFormatterUnitsStyle::Abbreviated:
        return UNUM_UNIT_WIDTH_NARROW;
    case JXDateComponentsFormatterUnitsStyle::Full:
        return UNUM_UNIT_WIDTH_FULL_NAME;
    default:
        return UNUM_UNIT_WIDTH_SHORT;
    }
}

UListFormatterWidth listWidth(JXDateComponentsFormatterUnitsStyle style) {
    switch (style) {
    case JXDateComponentsFormatterUnitsStyle::Abbreviated:
        return ULISTFMT_WIDTH_NARROW;
    case JXDateComponentsFormatterUnitsStyle::Full:
        return ULISTFMT_WIDTH_WIDE;
    default:
        return ULISTFMT_WIDTH_SHORT;
    }
}

// The first number stays unpadded and the later ones get two digits: 2 and 5 give "2:05". Reads
// parts[0] unchecked, so the caller must turn away an empty list first.
std::string positional(const std::vector<Part>& parts) {
    std::string out = std::to_string(parts[0].value);
    for (size_t i = 1; i < parts.size(); ++i) {
        char two[16];
        std::snprintf(two, sizeof two, ":%02d", parts[i].value);
        out += two;
    }
    return out;
}

} // namespace

std::optional<std::string>
JXDateComponentsFormatter::stringFromDateComponents(const JXDateComponents& c) const {
    const bool pad = zeroFormattingBehavior & JXDateComponentsFormatterZeroFormattingBehaviorPad;
    // Largest unit first: this order is the order of the output, and the zero fallback below
    // relies on the last entry being the smallest.
    const struct {
        JXCalendarUnit unit;
        const std::optional<int>& value;
        icu::MeasureUnit measure;
    } fields[] = {
        {JXCalendarUnitHour, c.hour, icu::MeasureUnit::getHour()},
        {JXCalendarUnitMinute, c.minute, icu::MeasureUnit::getMinute()},
        {JXCalendarUnitSecond, c.second, icu::MeasureUnit::getSecond()},
    };
    std::vector<Part> all;
    for (const auto& f : fields)
        if ((allowedUnits & f.unit) && f.value)
            all.push_back({*f.value, f.measure});
    if (all.empty())
        return std::nullopt;
    // Leaves before zeros are dropped, since a clock reading needs them: 1 h 0 min 5 s must give
    // "1:00:05", not "1:05".
    if (unitsStyle == JXDateComponentsFormatterUnitsStyle::Positional)
        return positional(all);
    std::vector<Part> shown;
    for (const Part& p : all)
        if (pad || p.value != 0)
            shown.push_back(p);
    // When every unit was zero, the smallest one stays, so 0 min 0 s reads as zero seconds rather
    // than as empty text.
    if (shown.empty())
        shown.push_back(all.back());

    const icu::Locale locale(JXLocale::currentLocaleIdentifier().c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::UnicodeString> words;
    for (size_t i = 0; i < shown.size(); ++i) {
        auto f = icu::number::NumberFormatter::withLocale(locale)
                     .unit(shown[i].unit)
                     .unitWidth(unitWidth(unitsStyle));
        if (pad && i > 0)
            f = f.integerWidth(icu::number::IntegerWidth::zeroFillTo(2));
        words.push_back(f.formatInt(shown[i].value, status).toString(status));
    }
    std::unique_ptr<icu::ListFormatter> list(icu::ListFormatter::createInstance(
        locale, ULISTFMT_TYPE_UNITS, listWidth(unitsStyle), status));
    // ICU calls do nothing once status holds a failure, so this one check covers the loop's
    // formatting and the list's creation, and must come before list is used.
    if (U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString joined;
    list->format(words.data(), int32_t(words.size()), joined, status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string out;
    joined.toUTF8String(out);
    return out;
}

// The sign is dropped, and the largest allowed unit takes all the time above it: with minutes and
// seconds allowed, 3725 s gives 62 min 5 s. What remains below the smallest allowed unit is cut
// off, so minutes alone give 62.
std::optional<std::string> JXDateComponentsFormatter::stringFromTimeInterval(double seconds) const {
    if (!std::isfinite(seconds))
        return std::nullopt;
    // Rounding comes before the split so that it carries into larger units: 59.6 s becomes 60 and
    // then 1 min 0 s, not 0 min 60 s.
    const long total = std::lround(std::fabs(seconds));
    JXDateComponents c;
    long rest = total;
    if (allowedUnits & JXCalendarUnitHour) {
        c.hour = int(rest / 3600);
        rest %= 3600;
    }
    if (allowedUnits & JXCalendarUnitMinute) {
        c.minute = int(rest / 60);
        rest %= 60;
    }
    if (allowedUnits & JXCalendarUnitSecond)
        c.second = int(rest);
    return stringFromDateComponents(c);
}

} // namespace platform
