/*
 * Formats and parses dates through an ICU formatter built anew for each call from the stored
 * pattern, locale and zone. No ICU object is kept between calls, so a setter takes effect at the
 * next one. Failures come back as empty text, an empty list or no date, not as an exception.
 */
#include "platform/foundation/JXDateFormatter.h"

#include "platform/foundation/JXLocale.h"

#include <cmath>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

namespace platform {

namespace {

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

} // namespace

JXDateFormatter::JXDateFormatter()
    : locale_(JXLocale::currentLocaleIdentifier()), zone_(JXTimeZone::systemTimeZone()) {}

// Null is ignored and the former zone stays, because the format and parse methods dereference
// zone_ without a check.
void JXDateFormatter::setTimeZone(std::shared_ptr<const JXTimeZone> zone) {
    if (zone)
        zone_ = std::move(zone);
}

static std::unique_ptr<icu::SimpleDateFormat>
makeFormat(const std::string& pattern, const std::string& locale, const JXTimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                     icu::Locale(locale.c_str()), status);
    if (U_FAILURE(status))
        return nullptr;
    auto cal = std::make_unique<icu::GregorianCalendar>(zone.icuZone(), icu::Locale(locale.c_str()),
                                                        status);
    if (U_FAILURE(status))
        return nullptr;
    // Moves the switch from the Julian calendar infinitely far back, so Gregorian rules hold for
    // all dates. ICU's default would read dates before October 1582 as Julian.
    cal->setGregorianChange(-INFINITY, status);
    // The formatter takes ownership of the calendar, hence release().
    f->adoptCalendar(cal.release());
    // Must follow adoptCalendar: leniency is also set on the calendar held at that time. Strict
    // parsing refuses a 30 February instead of rolling it into March.
    f->setLenient(false);
    return f;
}

std::string JXDateFormatter::stringFromDate(Date date) const {
    auto f = makeFormat(format_, locale_, *zone_);
    if (!f)
        return {};
    icu::UnicodeString out;
    // ICU counts milliseconds from 1970 and Date gives seconds, hence the factor here and the
    // division after parsing.
    f->format(date.unixSeconds() * 1000.0, out);
    return utf8(out);
}

std::optional<Date> JXDateFormatter::dateFromString(const std::string& text) const {
    auto f = makeFormat(format_, locale_, *zone_);
    if (!f)
        return std::nullopt;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition pos(0);
    const UDate parsed = f->parse(source, pos);
    // The error index tells of a mismatch; the end position catches text left over after a good
    // match, which ICU alone would accept.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != source.length())
        return std::nullopt;
    return Date::fromUnix(parsed / 1000.0);
}

std::vector<std::string> JXDateFormatter::veryShortWeekdaySymbols() const {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale(locale_.c_str()), status);
    if (U_FAILURE(status))
        return {};
    int32_t count = 0;
    const icu::UnicodeString* days = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE,
                                                         icu::DateFormatSymbols::NARROW);
    // ICU's array starts with an empty entry so that UCAL_SUNDAY (1) indexes Sunday.
    std::vector<std::string> out;
    for (int32_t i = UCAL_SUNDAY; i < count; ++i)
        out.push_back(utf8(days[i]));
    return out;
}

} // namespace platform
