/*
 * Checks the text that the number and duration formatters produce for a locale and style, and how
 * the locale and the preferred languages are set. The locale is process-wide, so tests set it
 * before they format and TearDown resets it for the next one. Tables pair each setting with the
 * exact text expected.
 */
#include "platform/foundation/JXDateComponentsFormatter.h"
#include "platform/foundation/JXLocale.h"
#include "platform/foundation/JXNumberFormatter.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class FormatterTest : public ::testing::Test {
protected:
    void TearDown() override { JXLocale::resetForTesting(); }
};

// The None style writes whole numbers without grouping: 2.5 comes out as "2", neither "2.5" nor
// "3".
TEST_F(FormatterTest, NumbersGroupOnlyInDecimalStyle) {
    const struct {
        const char* locale;
        JXNumberFormatterStyle style;
        double number;
        const char* text;
    } cases[] = {
        {"en_US", JXNumberFormatterStyle::Decimal, 12345, "12,345"},
        {"de_DE", JXNumberFormatterStyle::Decimal, 12345, "12.345"},
        {"en_US", JXNumberFormatterStyle::Decimal, 23.6, "23.6"},
        {"en_US", JXNumberFormatterStyle::None, 12345, "12345"},
        {"en_US", JXNumberFormatterStyle::None, 7, "7"},
        {"en_US", JXNumberFormatterStyle::None, 2.5, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        JXLocale::setCurrentLocaleIdentifier(c.locale);
        EXPECT_EQ(JXNumberFormatter::localizedStringFromNumber(c.number, c.style), c.text);
    }
    JXLocale::setCurrentLocaleIdentifier("en_US");
    // Parsing has to use up the whole text: "7x" gives nothing rather than 7.
    JXNumberFormatter plain;
    EXPECT_EQ(plain.numberFromString("7"), 7);
    EXPECT_FALSE(plain.numberFromString(""));
    EXPECT_FALSE(plain.numberFromString("7x"));
}

// Pad writes minutes with two digits and keeps zero hours, as in "0h 59m". The default drops zero
// hours but leaves one unit when both are zero, so 0 hours 0 minutes gives "0m" and not an empty
// text.
TEST_F(FormatterTest, HoursAndMinutesInBothStylesZeroPadded) {
    JXLocale::setCurrentLocaleIdentifier("en_US");
    const struct {
        JXDateComponentsFormatterUnitsStyle style;
        unsigned zero;
        int hours, minutes;
        const char* text;
    } cases[] = {
        {JXDateComponentsFormatterUnitsStyle::Short,
         JXDateComponentsFormatterZeroFormattingBehaviorPad, 2, 5, "2 hr, 05 min"},
        {JXDateComponentsFormatterUnitsStyle::Abbreviated,
         JXDateComponentsFormatterZeroFormattingBehaviorPad, 2, 5, "2h 05m"},
        {JXDateComponentsFormatterUnitsStyle::Abbreviated,
         JXDateComponentsFormatterZeroFormattingBehaviorPad, 0, 59, "0h 59m"},
        {JXDateComponentsFormatterUnitsStyle::Abbreviated,
         JXDateComponentsFormatterZeroFormattingBehaviorDefault, 2, 5, "2h 5m"},
        {JXDateComponentsFormatterUnitsStyle::Abbreviated,
         JXDateComponentsFormatterZeroFormattingBehaviorDefault, 0, 59, "59m"},
        {JXDateComponentsFormatterUnitsStyle::Abbreviated,
         JXDateComponentsFormatterZeroFormattingBehaviorDefault, 0, 0, "0m"},
        {JXDateComponentsFormatterUnitsStyle::Positional,
         JXDateComponentsFormatterZeroFormattingBehaviorPad, 2, 5, "2:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JXDateComponentsFormatter f;
        f.unitsStyle = c.style;
        f.zeroFormattingBehavior = c.zero;
        EXPECT_EQ(f.stringFromDateComponents({.hour = c.hours, .minute = c.minutes}), c.text);
    }
    // Components left unset differ from zeros: with neither hour nor minute there is no text at
    // all.
    EXPECT_FALSE(JXDateComponentsFormatter().stringFromDateComponents({}));
}

TEST_F(FormatterTest, LocaleAndLanguagesAreWhatWasSet) {
    JXLocale::setCurrentLocaleIdentifier("de_DE");
    EXPECT_EQ(JXLocale::preferredLanguages(), std::vector<std::string>{"de"});
    // False, because the identifier is already de_DE and nothing changes.
    EXPECT_FALSE(JXLocale::setCurrentLocaleIdentifier("de_DE"));
    // LANGUAGE, a colon-separated list in order of preference, takes the place of the list derived
    // from the locale. It is unset again before the explicit list is set, so that the two are
    // tested apart.
    setenv("LANGUAGE", "en_GB:de", 1);
    EXPECT_EQ(JXLocale::preferredLanguages(), (std::vector<std::string>{"en_GB", "de"}));
    unsetenv("LANGUAGE");
    JXLocale::setPreferredLanguages({"en-GB", "de"});
    EXPECT_EQ(JXLocale::preferredLanguages().front(), "en-GB");
}

} // namespace
