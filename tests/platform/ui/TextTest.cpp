/*
 * Measures and draws text through fonts, labels and text layouts, and holds the results against
 * Pango, against the drawn pixels or against a second label made the same way. The first tests
 * cover baselines, line counts, font features and shrinking. The later ones are about reuse: a
 * label that has already been drawn must follow every change listed, a layout must recognise the
 * runs it can serve, and threads sharing them must get what one thread gets. Sizes are in points,
 * while images are mostly rendered at scale 2, hence the halving and doubling of pixel counts.
 */
#include "platform/ui/FontLibrary.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/gfx/CairoContext.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <thread>
#include <vector>

using namespace platform::ui;

namespace {

// Pango's own baseline for one line of `text` in `font`, asked directly.
double pangoBaseline(const WUFont& font, const std::string& text) {
    PangoContext* context = FontLibrary::createContext();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* d = pango_font_description_from_string(font.pangoDescription().c_str());
    pango_layout_set_font_description(layout, d);
    pango_layout_set_text(layout, text.c_str(), -1);
    // Pango gives the distance from the top of the layout to the first line's baseline, in its own
    // units.
    const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    pango_font_description_free(d);
    g_object_unref(layout);
    g_object_unref(context);
    return baseline;
}

// The ink rectangle bounds the painted glyph shapes and not the line box, so it shows how tall the
// letters really are. The font features have to be copied into the run, or small capitals would be
// measured as plain letters.
Rect inkOf(const WUFont& font, const std::string& text) {
    platform::gfx::TextRun run;
    run.text = text;
    run.fontDescription = font.pangoDescription();
    run.fontFeatures = font.openTypeFeatures();
    return TextLayout(run).inkRect();
}

// The lowest row of the image with a dark pixel: where the glyphs sit.
int lowestInkRow(const WUImage& image) {
    // Goes up from the bottom, so the first row with a dark pixel is the answer; -1 means that
    // nothing dark was drawn. Looking at red alone is enough for black text on white.
    for (int y = image.pixelHeight() - 1; y >= 0; --y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.colorAt(x, y).red < 0.5)
                return y;
    return -1;
}

// Leaves out the font's features, so it suits plain fonts; the small-capitals test calls it with
// one.
double baselineOf(const WUFont& font, const std::string& text) {
    platform::gfx::TextRun run;
    run.text = text;
    run.fontDescription = font.pangoDescription();
    return TextLayout(run).firstBaseline();
}

} // namespace

TEST(WULabelText, BaselinesAgreeWithPangoAndWithThePixels) {
    for (double size : {12.0, 16.0, 24.0}) {
        SCOPED_TRACE(size);
        auto label = std::make_shared<WULabel>(makeRect(0, 0, 120, 40));
        label->setBackgroundColor(WUColor::white());
        label->textColor = WUColor::black();
        label->font = WUFont::systemFontOfSize(size);
        label->text = "HEH";
        const WUFont& f = label->font;
        // The single line is centred in the 40-point height: with a line height of 20 the text
        // would start at 10, and Pango's baseline is added to that.
        const double top = (40 - f.lineHeight()) / 2;
        EXPECT_NEAR(label->_lastLineBaseline(), top + pangoBaseline(f, "HEH"), 0.5);
        EXPECT_NEAR(label->_baselineOffsetFromBottom(), 40 - label->_lastLineBaseline(), 1e-9);
        EXPECT_NEAR(f.ascender() - f.descender(), f.lineHeight(), 0.5);
        // Capitals stand on the baseline: the last inked pixel row is just above it.
        const double bottom = (lowestInkRow(*label->renderImage(2)) + 1) / 2.0;
        // Pixel row n ends at (n + 1) / 2 points, so a lowest inked row of 55 puts the bottom of
        // the letters at 28.
        SCOPED_TRACE(bottom);
        EXPECT_NEAR(bottom, label->_lastLineBaseline(), 0.5);
    }
}

TEST(WULabelText, LinesAndLastBaseline) {
    auto label = std::make_shared<WULabel>(makeRect(0, 0, 60, 200));
    // Zero lifts the limit on lines, so the text wraps as often as the width of 60 needs.
    label->numberOfLines = 0;
    label->text = "one two three four five six";
    const double line = label->font.lineHeight();
    // Two lines have baselines one line height apart and three have them two apart, so more than
    // 1.5 means at least three lines.
    EXPECT_GT(label->_lastLineBaseline() - label->_firstLineBaseline(), line * 1.5);
    const Size fits = label->sizeThatFits(Size{60, 1000});
    EXPECT_LE(fits.width, 60);
    // The height should be a whole number of lines, rounded up to a point. With a line of 20.3 and
    // a height of 61, the quotient rounds to 3 and 60.9 rounds up to 61.
    EXPECT_NEAR(fits.height, std::ceil(line * std::round(fits.height / line)), 1.0);
}

TEST(WUFontFeatures, SmallCapsStandOnTheBaselineBetweenXHeightAndCapitals) {
    const WUFont plain = WUFont::systemFontOfSize(20);
    const WUFont caps = plain.fontByAddingFeatures({kLowerCaseSmallCaps});
    const double baseline = baselineOf(plain, "pq");
    // Small capitals have no descenders.
    EXPECT_GT(inkOf(plain, "pq").maxY(), baseline + 3);
    // The plain "pq" reaches more than 3 points below the baseline, so staying within half a point
    // of it shows that the feature took effect.
    EXPECT_LE(inkOf(caps, "pq").maxY(), baseline + 0.5);
    const double lower = inkOf(plain, "xxxx").size.height;
    const double small = inkOf(caps, "xxxx").size.height;
    const double upper = inkOf(plain, "XXXX").size.height;
    EXPECT_GT(small, lower + 0.3);
    EXPECT_LT(small, upper - 2);
    // The lower-case feature must leave real capitals at their full height.
    EXPECT_NEAR(inkOf(caps, "XXXX").size.height, upper, 0.1);
    // Both kinds of caps made small: capitals shrink too.
    const WUFont all = caps.fontByAddingFeatures({kUpperCaseSmallCaps});
    EXPECT_NEAR(inkOf(all, "XXXX").size.height, small, 0.5);
}

// Drawn on a surface of scale 2, text takes the room it was measured in: small capitals laid
// out again for the scale came out larger than measured, and labels cut them off.
TEST(WUFontFeatures, TextDrawnAtScaleTwoKeepsItsMeasuredWidth) {
    const WUFont plain = WUFont::systemFontOfSize(20);
    for (const WUFont& font : {plain, plain.fontByAddingFeatures({kLowerCaseSmallCaps})}) {
        SCOPED_TRACE(font.openTypeFeatures());
        platform::gfx::TextRun run;
        run.text = "5:45pm hrs";
        run.fontDescription = font.pangoDescription();
        run.fontFeatures = font.openTypeFeatures();
        TextLayout layout(run);
        const Size measured = layout.size();
        // The 40 extra pixels are spare room on the right: text that comes out too wide still
        // lands on the surface and is found, where a tight surface would cut it off and hide the
        // error.
        const int width = int(std::ceil(measured.width * 2)) + 40;
        const int height = int(std::ceil(measured.height * 2)) + 4;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
        cairo_set_source_rgb(cr, 0, 0, 0);
        layout.draw(cr, {0, 0});
        // Cairo may hold back drawing, so the surface is flushed before its memory is read.
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows can be padded, so the step from one to the next is the stride and not four times
        // the width.
        const int stride = cairo_image_surface_get_stride(surface);
        int rightmost = -1;
        // Each pixel is one 32-bit word with alpha in its top byte, which is byte 3 on a
        // little-endian machine. Any alpha above zero counts, so faint edge pixels are included.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (data[y * stride + x * 4 + 3] > 0)
                    rightmost = std::max(rightmost, x);
        // The pixel memory belongs to the surface, so the scan has to be over before this.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        // Without any ink, `rightmost` would stay -1 and pass the width check below.
        ASSERT_GE(rightmost, 0);
        EXPECT_LE(rightmost / 2.0, measured.width + 1) << "measured " << measured.width;
    }
}

TEST(WUFontFeatures, MonospacedDigitsAreOfOneWidth) {
    const WUFont mono = WUFont::systemFontOfSize(18).fontByAddingFeatures({kMonospacedNumbers});
    EXPECT_EQ(mono.openTypeFeatures(), "tnum");
    platform::gfx::TextRun ones, zeros;
    ones.fontDescription = zeros.fontDescription = mono.pangoDescription();
    ones.fontFeatures = zeros.fontFeatures = mono.openTypeFeatures();
    // With proportional digits a row of ones can come out narrower than zeros and eights; with the
    // feature on, four digits take the same room whichever they are.
    ones.text = "1111";
    zeros.text = "0808";
    EXPECT_NEAR(TextLayout(ones).size().width, TextLayout(zeros).size().width, 0.01);
}

TEST(WULabelText, TruncatesOrShrinksDownToTheMinimumScale) {
    auto label = std::make_shared<WULabel>(makeRect(0, 0, 80, 30));
    label->font = WUFont::systemFontOfSize(20);
    label->text = "Short";
    EXPECT_FALSE(label->isTruncated());
    label->text = "Rather longer text";
    EXPECT_TRUE(label->isTruncated());

    label->adjustsFontSizeToFitWidth = true;
    // Lets the 20-point font shrink to 20 * 0.6 = 12 points and no further.
    label->minimumScaleFactor = 0.6;
    label->text = "Stand Hours"; // a little too wide at 20 pt
    const double natural = label->intrinsicContentSize().width;
    // The two asserts make sure the text is too wide at 20 points but fits at 12, so that the
    // fitted size has to lie in that range. With other font metrics the checks that follow would
    // mean nothing.
    ASSERT_GT(natural, 80);
    ASSERT_LT(natural * 0.6, 80);
    const WUFont fitted = label->fittedFont();
    EXPECT_LT(fitted.pointSize(), 20);
    EXPECT_GE(fitted.pointSize(), 12);
    // A second label, without shrinking, gives the natural width of the text in the fitted font.
    auto probe = std::make_shared<WULabel>();
    probe->font = fitted;
    probe->text = label->text;
    EXPECT_LE(probe->intrinsicContentSize().width, 80 + 1);
    // Half a point more has to overflow, or the label shrank further than it needed to.
    probe->font = fitted.fontWithSize(fitted.pointSize() + 0.5);
    EXPECT_GT(probe->intrinsicContentSize().width, 80);
    EXPECT_FALSE(label->isTruncated());

    label->text = "A text far too long to fit even at the smallest size";
    // Here even 12 points is too wide: the size stops at the floor and the rest of the text is
    // cut.
    EXPECT_DOUBLE_EQ(label->fittedFont().pointSize(), 12);
    EXPECT_TRUE(label->isTruncated());
}

namespace {

// What a label measures and draws.
struct Shown {
    std::vector<std::string> lines;
    double firstBaseline = 0;
    double lastBaseline = 0;
    Size fits;
    bool truncated = false;
    double fittedSize = 0;
    std::vector<uint32_t> pixels;
    // Compares every field exactly, doubles and pixels included. A field added to the struct joins
    // the comparison by itself.
    bool operator==(const Shown&) const = default;
};

// Drawing too, unless only measured.
Shown shownBy(const WULabel& label, bool drawn = true) {
    // The values are given in the order the fields are declared, so reordering the struct means
    // reordering this list.
    Shown s{label.displayedLines(),
            label._firstLineBaseline(),
            label._lastLineBaseline(),
            label.sizeThatFits({90, 200}),
            label.isTruncated(),
            label.fittedFont().pointSize(),
            {}};
    // The pixels stay empty here, so a measured result equals only another measured one, not one
    // that was drawn too.
    if (!drawn)
        return s;
    const auto image = label.renderImage(2);
    // Copies the pixels, because the result is kept after this function has let go of the image.
    s.pixels.assign(image->pixels(), image->pixels() + image->pixelWidth() * image->pixelHeight());
    return s;
}

std::shared_ptr<WULabel> plainLabel() {
    auto label = std::make_shared<WULabel>(makeRect(0, 0, 90, 60));
    label->numberOfLines = 0;
    label->text = "Morning in Kathmandu";
    return label;
}

} // namespace

// A label keeps its layouts between draws: after each change it must measure and draw as a
// label made afresh with the same settings does, never as it did before the change.
TEST(WULabelText, AKeptLabelFollowsEachChangeAsAFreshOneDoes) {
    // "Dawn" in a font of its own, and the whole text centred or not.
    const auto dawn = [](double size, bool centred) {
        JXAttributedString a("Dawn in Kiritimati");
        JXTextAttributes bold;
        bold.font = WUFont::boldSystemFontOfSize(size);
        // Covers the four letters of "Dawn"; the rest is left without a font of its own.
        a.setAttributes(bold, {0, 4});
        if (centred) {
            // The "attributed font" and "paragraph style" cases both use size 11, so centring is
            // the one thing that differs between them.
            JXTextAttributes paragraph;
            paragraph.paragraphStyle = JXParagraphStyle{};
            paragraph.paragraphStyle->alignment = WUTextAlignment::Center;
            a.addAttributes(paragraph, {0, a.length()});
        }
        return a;
    };
    // The changes add up, so their order matters: "height" keeps the width of 140 set just before
    // it, and "narrower while shrinking" needs shrinking turned on already.
    const struct {
        const char* change;
        std::function<void(WULabel&)> apply;
    } changes[] = {
        {"text set directly", [](WULabel& l) { l.text = "Evening over Pago Pago"; }},
        {"text set", [](WULabel& l) { l.setText("Noon at Longyearbyen"); }},
        {"font size", [](WULabel& l) { l.font = WUFont::systemFontOfSize(21); }},
        {"font features",
         [](WULabel& l) { l.font = l.font.fontByAddingFeatures({kLowerCaseSmallCaps}); }},
        {"width", [](WULabel& l) { l.setFrame(makeRect(0, 0, 140, 60)); }},
        {"height", [](WULabel& l) { l.setFrame(makeRect(0, 0, 140, 90)); }},
        {"kerning", [](WULabel& l) { l.kerning = 1.5; }},
        {"alignment", [](WULabel& l) { l.textAlignment = WUTextAlignment::Right; }},
        {"one line", [](WULabel& l) { l.numberOfLines = 1; }},
        {"shorter text", [](WULabel& l) { l.text = "Oslo at noon"; }},
        {"shrinking",
         [](WULabel& l) {
             l.adjustsFontSizeToFitWidth = true;
             l.minimumScaleFactor = 0.5;
         }},
        {"narrower while shrinking", [](WULabel& l) { l.setFrame(makeRect(0, 0, 100, 90)); }},
        {"shrinking less", [](WULabel& l) { l.minimumScaleFactor = 0.9; }},
        {"attributed text", [&](WULabel& l) { l.setAttributedText(dawn(15, false)); }},
        {"attributed font", [&](WULabel& l) { l.setAttributedText(dawn(11, false)); }},
        {"paragraph style", [&](WULabel& l) { l.setAttributedText(dawn(11, true)); }},
        {"lines again", [](WULabel& l) { l.numberOfLines = 0; }},
    };
    auto kept = plainLabel();
    // The result is thrown away. The call makes the label lay out and draw its first text, so
    // there is something old that the first change could wrongly leave in use.
    shownBy(*kept);
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(changes[i].change);
        changes[i].apply(*kept);
        auto fresh = plainLabel();
        // Brings the new label to the same settings by replaying the changes up to this one,
        // without measuring or drawing in between.
        for (size_t j = 0; j <= i; ++j)
            changes[j].apply(*fresh);
        // Also leaves the label with layouts for the present settings, which the next change has
        // to replace.
        const Shown now = shownBy(*kept);
        EXPECT_TRUE(now == shownBy(*fresh));
        // Two labels that both showed nothing would compare equal, so there must be some text.
        EXPECT_FALSE(now.lines.empty());
    }
}

// A kept layout is found by its run: everything that shapes the text tells two runs apart,
// while the colour and the origin, which only the drawing uses, do not.
TEST(TextLayoutReuse, EveryFieldButColourAndOriginTellsRunsApart) {
    platform::gfx::TextRun base;
    base.text = "Sunrise";
    base.fontDescription = WUFont::systemFontOfSize(16).pangoDescription();
    base.width = 80;
    // The span runs from 0 to 3, over "Sun". It is there so that the cases have a span to alter,
    // such as moving its end to 4 for "Sunr".
    base.spans = {{0, 3, WUFont::boldSystemFontOfSize(16).pangoDescription(), "", {}, 0}};
    const TextLayout layout(base);
    using Change = std::function<void(platform::gfx::TextRun&)>;
    // `same` says whether the layout made for the base run may still serve the changed one.
    const struct {
        const char* field;
        Change change;
        bool same;
    } cases[] = {
        {"colour", [](auto& r) { r.color = WUColor::white(); }, true},
        {"origin",
         [](auto& r) {
             r.origin = {5, 7};
         },
         true},
        {"text", [](auto& r) { r.text = "Sunset"; }, false},
        {"font", [](auto& r) { r.fontDescription = "DejaVu Sans 17"; }, false},
        {"features", [](auto& r) { r.fontFeatures = "tnum"; }, false},
        {"letter spacing", [](auto& r) { r.letterSpacing = 1; }, false},
        {"width", [](auto& r) { r.width = 81; }, false},
        {"alignment", [](auto& r) { r.alignment = 2; }, false},
        {"lines", [](auto& r) { r.maxLines = 1; }, false},
        {"truncation", [](auto& r) { r.truncateTail = true; }, false},
        {"word wrapping", [](auto& r) { r.wrapWords = true; }, false},
        {"line spacing", [](auto& r) { r.lineSpacing = 2; }, false},
        {"span font", [](auto& r) { r.spans[0].fontDescription = "DejaVu Sans 9"; }, false},
        {"span colour", [](auto& r) { r.spans[0].color = WUColor::black(); }, false},
        {"span range", [](auto& r) { r.spans[0].end = 4; }, false},
    };
    EXPECT_TRUE(layout.laysOut(base));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Each case starts from a new copy, so a mismatch can come only from the one field it
        // alters.
        platform::gfx::TextRun run = base;
        c.change(run);
        EXPECT_EQ(layout.laysOut(run), c.same);
    }
}

// Labels on several threads share the font caches; one label may be measured and one kept
// layout drawn by several threads at once. Each thread sees what one thread alone does.
TEST(TextLayoutReuse, ThreadsDrawingLabelsAndOneSharedLayoutAgree) {
    auto shared = plainLabel();
    shared->adjustsFontSizeToFitWidth = true;
    shared->numberOfLines = 1;
    // Taken before the threads start, as the answer they are compared with. It is measured without
    // drawing, and the threads use this label in the same way.
    const Shown alone = shownBy(*shared, false);
    platform::gfx::TextRun run;
    run.text = "Kathmandu +5:45";
    run.fontDescription = WUFont::systemFontOfSize(14).pangoDescription();
    const auto layout = std::make_shared<const TextLayout>(run);
    // Each call draws into a context of its own, so the run and the layout are all that the
    // threads share here, and both are only read.
    const auto drawn = [&] {
        platform::gfx::CairoContext ctx({120, 30}, 2);
        ctx.drawTextLayout(run, *layout);
        const auto image = ctx.image();
        return std::vector<uint32_t>(image->pixels(),
                                     image->pixels() + image->pixelWidth() * image->pixelHeight());
    };
    const auto layoutAlone = drawn();
    constexpr int kThreads = 4;
    // Each thread adds to its own element, so the counts need no lock. Elements of a
    // `std::vector<bool>` could share a byte and would not allow this.
    std::vector<int> agreed(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                auto own = plainLabel();
                // The sizes run from 12 to 19 and overlap between threads: 13 is used by thread 0
                // in round 1 and by thread 1 in round 0. The font caches thus meet both repeated
                // and new sizes.
                own->font = WUFont::systemFontOfSize(12 + t + round);
                const bool ownDrawn = !shownBy(*own).pixels.empty();
                if (ownDrawn && shownBy(*shared, false) == alone && drawn() == layoutAlone)
                    ++agreed[size_t(t)];
            }
        });
    // The threads hold references to locals of this test, and the counts may be read only once
    // they have all ended.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(agreed, std::vector<int>(kThreads, 5));
}
