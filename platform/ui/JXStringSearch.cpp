/*
 * Converts both UTF-8 strings to UTF-16, lets an ICU collation search find the first match, and
 * turns the match's position and length back into byte counts. Empty input, an ICU failure and a
 * search without a match all give a default JXRange.
 */
#include "platform/ui/JXStringSearch.h"

#include <memory>
#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/unistr.h>

namespace platform::ui {

namespace {

// Bytes of UTF-8 that the first `units` UTF-16 units of `text` take.
size_t utf8Length(const icu::UnicodeString& text, int32_t start, int32_t units) {
    std::string out;
    text.tempSubString(start, units).toUTF8String(out);
    return out.size();
}

} // namespace

JXRange JXStringSearch::localizedStandardRangeOfString(const std::string& text,
                                                       const std::string& search) {
    if (text.empty() || search.empty())
        return {};
    const icu::UnicodeString haystack = icu::UnicodeString::fromUTF8(text);
    const icu::UnicodeString needle = icu::UnicodeString::fromUTF8(search);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status))
        return {};
    // Primary strength: "e" matches "É".
    collator->setStrength(icu::Collator::PRIMARY);
    // StringSearch takes a RuleBasedCollator, so any other kind of collator ends as not found.
    auto* rules = dynamic_cast<icu::RuleBasedCollator*>(collator.get());
    if (!rules)
        return {};
    icu::StringSearch finder(needle, haystack, rules, nullptr, status);
    if (U_FAILURE(status))
        return {};
    const int32_t at = finder.first(status);
    if (U_FAILURE(status) || at == USEARCH_DONE)
        return {};
    const int32_t matched = finder.getMatchedLength();
    // ICU counts UTF-16 units but the caller wants bytes: "e" found in "aÉ" has at 1 and matched
    // 1, which gives {1, 2}, as É takes two bytes.
    return {utf8Length(haystack, 0, at), utf8Length(haystack, at, matched)};
}

} // namespace platform::ui
