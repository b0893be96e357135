/*
 * Writes and reads numbers by the rules of the locale current at each call. Writing uses ICU's
 * number formatter with a precision chosen by style; reading uses the older NumberFormat, set up
 * to accept the same two styles. A failure gives empty text or no number.
 */
#include "platform/foundation/JXNumberFormatter.h"

#include "platform/foundation/JXLocale.h"

#include <cmath>
#include <memory>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>

namespace platform {

namespace {

icu::number::LocalizedNumberFormatter formatterFor(JXNumberFormatterStyle style) {
    using namespace icu::number;
    const icu::Locale locale(JXLocale::currentLocaleIdentifier().c_str());
    // Ties go to the even neighbour: in the plain style 2.5 gives "2" and 3.5 gives "4".
    auto f = NumberFormatter::withLocale(locale).roundingMode(UNUM_ROUND_HALFEVEN);
    // In en_US, 1234.5678 becomes "1,234.568" here and "1235" in the plain style below; trailing
    // zeros are not added.
    if (style == JXNumberFormatterStyle::Decimal)
        return f.precision(Precision::maxFraction(3));
    return f.precision(Precision::integer()).grouping(UNUM_GROUPING_OFF);
}

} // namespace

std::string JXNumberFormatter::stringFromNumber(double number) const {
    return localizedStringFromNumber(number, style_);
}

std::string JXNumberFormatter::localizedStringFromNumber(double number,
                                                         JXNumberFormatterStyle style) {
    // A fixed word in every locale, in place of ICU's own symbol.
    if (std::isnan(number))
        return "NaN";
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = formatterFor(style).formatDouble(number, status);
    std::string out;
    formatted.toString(status).toUTF8String(out);
    return U_FAILURE(status) ? std::string() : out;
}

std::optional<double> JXNumberFormatter::numberFromString(const std::string& text) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(JXLocale::currentLocaleIdentifier().c_str());
    std::unique_ptr<icu::NumberFormat> f(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status))
        return std::nullopt;
    f->setGroupingUsed(style_ == JXNumberFormatterStyle::Decimal);
    // With whole numbers only, parsing stops at the decimal separator, so "1.5" in en_US leaves
    // ".5" unread and is refused by the length check below.
    f->setParseIntegerOnly(style_ == JXNumberFormatterStyle::None);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    icu::Formattable result;
    icu::ParsePosition pos(0);
    f->parse(source, result, pos);
    // The parse must use up the whole text: "12 km" stops early and gives none. Empty text is
    // refused as well.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != source.length() || source.isEmpty())
        return std::nullopt;
    // ICU may hold a whole number as an integer; getDouble converts it.
    return result.getDouble(status);
}

} // namespace platform
