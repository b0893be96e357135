/*
 * Checks attributed strings from their runs through measuring to drawing in a label, then text
 * search and hyphenation. Ranges and break points are byte offsets into UTF-8 text, which matters
 * wherever a letter takes more than one byte. Measurements are compared with the font's own line
 * height or with a second measurement, with a tolerance, so the tests do not depend on exact glyph
 * sizes.
 */
#include "platform/ui/JXAttributedString.h"
#include "platform/ui/JXStringSearch.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/ZUICHyphenatedLabel.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

using namespace platform::ui;

namespace {

// Sets the font and nothing else, so two results for the same size compare equal and their runs
// can merge.
JXTextAttributes inFont(double size) {
    JXTextAttributes a;
    a.font = WUFont::systemFontOfSize(size);
    return a;
}

// Leaves the font unset, which is how the tests tell adding attributes from replacing them.
JXTextAttributes marked(const char* key) {
    JXTextAttributes a;
    a.markers.insert(key);
    return a;
}

} // namespace

TEST(JXAttributedString, RunsSplitWhereAttributesChangeAndMergeWhereTheyMeet) {
    JXAttributedString s("10:09 PM", inFont(20));
    // "10:09 PM" is 8 bytes long and "PM" starts at byte 6, so the string splits into {0, 6} and
    // {6, 2}.
    s.addAttributes(marked("designator"), {6, 2});
    ASSERT_EQ(s.runs().size(), 2u);
    EXPECT_EQ(s.runs()[1].range, (JXRange{6, 2}));
    EXPECT_EQ(s.attributesAtIndex(7).font, WUFont::systemFontOfSize(20)); // added, not replaced
    EXPECT_TRUE(s.attributesAtIndex(7).hasMarker("designator"));

    s.setAttributes(marked("designator"), {6, 2});
    EXPECT_FALSE(s.attributesAtIndex(7).font); // replaced
    s.setAttributes(inFont(20), {5, 100});     // past the end: clipped
    EXPECT_EQ(s.runs(), (std::vector<JXAttributedString::Run>{{{0, 8}, inFont(20)}}));

    JXAttributedString tail(" left", marked("caps"));
    s.appendAttributedString(tail);
    EXPECT_EQ(s.string(), "10:09 PM left");
    EXPECT_EQ(s.runs().back().range, (JXRange{8, 5}));
    // A failed search can be passed straight on as a range: the location NotFound must be ignored,
    // not clipped to the end like the long range above.
    s.addAttributes(inFont(20), {JXRange::NotFound, 3}); // nothing found: nothing changes
    EXPECT_EQ(s.runs().size(), 2u);
}

TEST(JXAttributedString, BoundingRectsByTheDrawingOptions) {
    JXTextAttributes a = inFont(15);
    const JXAttributedString s("one two three four five six seven", a);
    const double line = WUFont::systemFontOfSize(15).lineHeight();
    // Without the line fragment option the text stays on one line and y = 0 is the baseline, so
    // the top of the rectangle is negative.
    const Rect single = s.boundingRectWithSize({1e9, 1e9}, 0);
    EXPECT_NEAR(single.size.height, line, 0.5);
    EXPECT_LT(single.minY(), -line / 2); // it stands on the baseline
    const Rect wrapped = s.boundingRectWithSize({60, 1e9}, JXStringDrawingUsesLineFragmentOrigin);
    EXPECT_EQ(wrapped.origin, (Point{0, 0}));
    EXPECT_LE(wrapped.size.width, 60);
    EXPECT_GE(wrapped.size.height, 3 * line - 0.5);
    // Only whole lines count: a height of 2.5 lines has room for two, so the result is 2 lines
    // high rather than the height passed in.
    const Rect cut =
        s.boundingRectWithSize({60, 2.5 * line}, JXStringDrawingUsesLineFragmentOrigin |
                                                     JXStringDrawingTruncatesLastVisibleLine);
    EXPECT_NEAR(cut.size.height, 2 * line, 0.5);
    // Neither "x" nor "o" rises to the ascent or drops below the baseline, so the ink is clearly
    // lower than a line.
    const Rect ink = JXAttributedString("xo", a).boundingRectWithSize(
        {1e9, 1e9}, JXStringDrawingUsesDeviceMetrics);
    EXPECT_LT(ink.size.height, line * 0.7); // the glyphs alone, no ascent or descent
    EXPECT_LT(ink.maxY(), 0.5);             // nothing below the baseline

    JXTextAttributes tight = a;
    tight.kern = -0.3;
    const double loose =
        JXAttributedString("Weekly", a).boundingRectWithSize({1e9, 1e9}, 0).size.width;
    const double kerned =
        JXAttributedString("Weekly", tight).boundingRectWithSize({1e9, 1e9}, 0).size.width;
    // Six letters have five gaps, so the width shrinks by 1.5. The tolerance of 0.1 would catch
    // kerning counted after the last letter too, which would make 1.8.
    EXPECT_NEAR(loose - kerned, 5 * 0.3, 0.1); // between the six letters
}

TEST(JXAttributedString, ALabelDrawsEachRunInItsOwnColourAndShrinksThemTogether) {
    JXTextAttributes red, blue;
    red.foregroundColor = WUColor{1, 0, 0, 1};
    blue.foregroundColor = WUColor{0, 0, 1, 1};
    blue.font = WUFont::systemFontOfSize(30);
    // Full block characters fill their cells with solid colour, so a sampled pixel hits ink and
    // not a gap inside a letter.
    JXAttributedString s("\u2588\u2588", red);
    s.appendAttributedString(JXAttributedString("\u2588\u2588", blue));
    auto label = std::make_shared<WULabel>(makeRect(0, 0, 200, 40));
    label->font = WUFont::systemFontOfSize(30);
    label->setAttributedText(s);
    auto image = label->renderImage(2);
    // A quarter of the width, which is one of the four blocks. One quarter in lies between the two
    // red blocks and three quarters in between the two blue ones; the factor 2 turns points into
    // pixels, and row 40 is the middle of 80.
    const double third = label->intrinsicContentSize().width / 4;
    const WUColor left = image->colorAt(static_cast<int>(third * 2), 40);
    const WUColor right = image->colorAt(static_cast<int>(third * 3 * 2), 40);
    EXPECT_GT(left.red, 0.9);
    EXPECT_LT(left.blue, 0.1);
    EXPECT_GT(right.blue, 0.9);
    EXPECT_LT(right.red, 0.1);

    const double natural = label->intrinsicContentSize().width;
    // The text needs a scale of about 0.7 to fit, which the minimum of 0.6 permits, so it must
    // shrink and not be cut. Both runs have to shrink, or the line would still be too wide.
    label->setFrame(makeRect(0, 0, natural * 0.7, 40));
    label->adjustsFontSizeToFitWidth = true;
    label->minimumScaleFactor = 0.6;
    EXPECT_FALSE(label->isTruncated());
    EXPECT_LT(label->fittedFont().pointSize(), 30 * 0.72);

    label->text = "plain"; // the text alone drops the attributed one
    EXPECT_EQ(label->displayedLines(), std::vector<std::string>{"plain"});
}

TEST(JXStringSearch, FindsTextIgnoringCaseAndAccents) {
    UErrorCode status = U_ZERO_ERROR;
    // Fixes the language rules the search runs under, so the machine's locale cannot change the
    // results. The default holds for the whole process and stays set after this test.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    struct Case {
        const char* text;
        const char* search;
        // Offset and length in bytes of the original text, even when the match differs in accents:
        // "Café" is four letters but five bytes. A default range means no match, and an empty text
        // or empty search gives it too.
        JXRange found;
    } cases[] = {
        {"Run 5 km today", "5 km", {4, 4}},
        {"Run 5 KM today", "5 km", {4, 4}},
        {"Caf\u00e9 au lait", "cafe", {0, 5}}, // é is two bytes
        {"\u00e9t\u00e9 30 min", "30 min", {6, 6}},
        {"no match", "goal", {}},
        {"", "x", {}},
        {"text", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.search);
        EXPECT_EQ(JXStringSearch::localizedStandardRangeOfString(c.text, c.search), c.found);
    }
}

TEST(ZUICHyphenatedLabel, BreaksLongWordsBetweenSyllablesWithAHyphen) {
    struct Case {
        const char* word;
        // Offsets before which the word may be split: 3 gives win-dow, and 2 and 4 give
        // ca-lo-ries.
        std::vector<size_t> points;
    } cases[] = {
        {"window", {3}},      // between two consonants
        {"calories", {2, 4}}, // before a lone consonant
        {"everything", {3}},  // never inside "th"
        {"goal", {}},         // too short to split
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZUICHyphenatedLabel::hyphenationPoints(c.word), c.points) << c.word;

    const char* text = "Congratulations on completing everything";
    auto hyphenated = std::make_shared<ZUICHyphenatedLabel>(makeRect(0, 0, 70, 200));
    auto plain = std::make_shared<WULabel>(makeRect(0, 0, 70, 200));
    // The cast gives both list elements the same pointer type, which the braced list needs to be
    // deduced.
    for (WULabel* l : {static_cast<WULabel*>(hyphenated.get()), plain.get()}) {
        l->font = WUFont::systemFontOfSize(15);
        l->numberOfLines = 0;
        l->text = text;
    }
    const auto lines = hyphenated->displayedLines();
    ASSERT_GT(lines.size(), 2u);
    int hyphens = 0;
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // The two bytes are the UTF-8 form of the soft hyphen U+00AD. The size check comes first,
        // because a shorter line would make the start offset wrap round.
        const bool hyphen =
            lines[i].size() >= 2 && lines[i].compare(lines[i].size() - 2, 2, "\xC2\xAD") == 0;
        hyphens += hyphen;
        // Between words or at a syllable, never anywhere else.
        if (i + 1 < lines.size()) {
            EXPECT_TRUE(hyphen || lines[i].back() == ' ');
        }
        joined += lines[i];
    }
    EXPECT_GT(hyphens, 0);
    std::string stripped;
    // Drops each soft hyphen: the inner step skips its first byte and the loop's own step the
    // second. What remains must be the source text, spaces included, so no line may lose
    // characters at a break.
    for (size_t i = 0; i < joined.size(); ++i)
        if (joined.compare(i, 2, "\xC2\xAD") == 0)
            ++i;
        else
            stripped += joined[i];
    EXPECT_EQ(stripped, text); // hyphens are shown, not added to the text
    EXPECT_EQ(hyphenated->text, text);
    EXPECT_LE(hyphenated->sizeThatFits({70, 1000}).width, 70);
}
