/*
 * Turns one city of the world clock model into a plain CityFace, so that drawing needs no further
 * calls to the model. Attributed strings become plain text plus a list of byte ranges to set in
 * small caps, and both the clock time and the day line go through the same appending helper.
 * Sunrise and sunset are formatted here from dates, in the city's own time zone. The result is a
 * snapshot: later changes in the model do not reach it.
 */
#include "bench/meridians_scroll/CityFace.h"

#include "platform/foundation/JXTimeZone.h"
#include "platform/hourkit/TMKTextAttributes.h"
#include "platform/hourkit/TMKTimeFormatter.h"
#include "platform/hourkit/TMKUIAlmanacTransitInfo.h"
#include "worldclock/MRDLocalizedString.h"
#include "worldclock/WorldClockFlatCity.h"

#include <tuple>

namespace meridians_bench {

namespace {

using platform::hourkit::TMKTimeDesignatorAttribute;
using platform::hourkit::TMKWorldClockCapsAttribute;

// The text with its designator and unit runs marked for small caps, shifted by `at` bytes.
void appendMarked(MarkedText& out, const platform::ui::JXAttributedString& text) {
    // Taken before the text is appended, so the ranges index the combined string. After a 7-byte
    // "Today, ", a run at 2..5 is recorded as 9..12.
    const size_t at = out.text.size();
    out.text += text.string();
    for (const auto& run : text.runs())
        if (run.attributes.markers.count(TMKWorldClockCapsAttribute) ||
            run.attributes.markers.count(TMKTimeDesignatorAttribute))
            out.smallCaps.push_back({at + run.range.location, at + run.range.end()});
}

MarkedText marked(const platform::ui::JXAttributedString& text) {
    MarkedText out;
    appendMarked(out, text);
    return out;
}

// "Yesterday, -3HRS", or the day alone when the city keeps our time.
MarkedText dayLineOf(meridians::WorldClockFlatCity& city) {
    const auto& difference = city.difference();
    if (difference.length() == 0)
        return {city.day(), {}};
    // The code relies on both placeholders being present, with the day's first. In "%1$@, %2$@"
    // they stand at 0 and 6 and are 4 bytes each, so the text between them is the 2 bytes from
    // position 4.
    const std::string format = meridians::MRDLocalizedString("DAY_OFFSET_FORMAT", "%1$@, %2$@");
    const size_t day = format.find("%1$@"), rest = format.find("%2$@");
    MarkedText out;
    out.text = format.substr(0, day) + city.day() + format.substr(day + 4, rest - day - 4);
    // Has to follow the day's text, because the offset of its small caps is the length written so
    // far.
    appendMarked(out, difference);
    out.text += format.substr(rest + 4);
    return out;
}

std::optional<MarkedText> sunTime(const std::optional<platform::Date>& date,
                                  const std::string& zone) {
    if (!date)
        return std::nullopt;
    platform::hourkit::TMKTimeFormatter formatter;
    // Without the city's zone the time would not be the one seen in that city.
    formatter.setTimeZone(platform::JXTimeZone::timeZoneWithName(zone));
    formatter.setSuppressesDesignatorWhitespace(true);
    formatter._setUseNarrowDesignatorTextForGerman(true);
    formatter.setOverrideDate(date);
    MarkedText out{formatter.timeAndDesignatorText(), {}};
    // No range is recorded when the formatted time has no designator, as with a 24-hour clock.
    if (const auto range = formatter.designatorRangeInTimeAndDesignatorText(); range.found())
        out.smallCaps.push_back({range.location, range.end()});
    return out;
}

} // namespace

CityFace CityFace::of(meridians::WorldClockFlatCity& city) {
    CityFace face;
    face.name = city.name();
    face.time = marked(city.time());
    face.dayLine = dayLineOf(city);
    // Without transit information both sun times stay empty.
    const auto& info = city.transitInfo();
    face.sunrise = sunTime(info ? info->rise() : std::nullopt, city.timeZone());
    face.sunset = sunTime(info ? info->set() : std::nullopt, city.timeZone());
    face.sunScheme = city.sunScheme();
    // The coordinates come as latitude first, then longitude.
    std::tie(face.latitude, face.longitude) = city.worldMapCoordinates();
    return face;
}

} // namespace meridians_bench
