#include "platform/ui/FontLibrary.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WULabel.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

using namespace platform::ui;

namespace {

// Pango's own baseline for one line of `text` in `font`, asked directly.
double pangoBaseline(const WUFont& font, const std::string& text) {
    PangoContext* context = FontLibrary::createContext();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* d = pango_font_description_from_string(font.pangoDescription().c_str());
    pango_layout_set_font_description(layout, d);
    pango_layout_set_text(layout, text.c_str(), -1);
    const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    pango_font_description_free(d);
    g_object_unref(layout);
    g_object_unref(context);
    return baseline;
}

Rect inkOf(const WUFont& font, const std::string& text) {
    platform::gfx::TextRun run;
    run.text = text;
    run.fontDescription = font.pangoDescription();
    run.fontFeatures = font.openTypeFeatures();
    return TextLayout(run).inkRect();
}

// The lowest row of the image with a dark pixel: where the glyphs sit.
int lowestInkRow(const WUImage& image) {
    for (int y = image.pixelHeight() - 1; y >= 0; --y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.colorAt(x, y).red < 0.5)
                return y;
    return -1;
}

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
        const double top = (40 - f.lineHeight()) / 2;
        EXPECT_NEAR(label->_lastLineBaseline(), top + pangoBaseline(f, "HEH"), 0.5);
        EXPECT_NEAR(label->_baselineOffsetFromBottom(), 40 - label->_lastLineBaseline(), 1e-9);
        EXPECT_NEAR(f.ascender() - f.descender(), f.lineHeight(), 0.5);
        // Capitals stand on the baseline: the last inked pixel row is just above it.
        const double bottom = (lowestInkRow(*label->renderImage(2)) + 1) / 2.0;
        SCOPED_TRACE(bottom);
        EXPECT_NEAR(bottom, label->_lastLineBaseline(), 0.5);
    }
}

TEST(WULabelText, LinesAndLastBaseline) {
    auto label = std::make_shared<WULabel>(makeRect(0, 0, 60, 200));
    label->numberOfLines = 0;
    label->text = "one two three four five six";
    const double line = label->font.lineHeight();
    EXPECT_GT(label->_lastLineBaseline() - label->_firstLineBaseline(), line * 1.5);
    const Size fits = label->sizeThatFits(Size{60, 1000});
    EXPECT_LE(fits.width, 60);
    EXPECT_NEAR(fits.height, std::ceil(line * std::round(fits.height / line)), 1.0);
}

TEST(WUFontFeatures, SmallCapsStandOnTheBaselineBetweenXHeightAndCapitals) {
    const WUFont plain = WUFont::systemFontOfSize(20);
    const WUFont caps = plain.fontByAddingFeatures({kLowerCaseSmallCaps});
    const double baseline = baselineOf(plain, "pq");
    // Small capitals have no descenders.
    EXPECT_GT(inkOf(plain, "pq").maxY(), baseline + 3);
    EXPECT_LE(inkOf(caps, "pq").maxY(), baseline + 0.5);
    const double lower = inkOf(plain, "xxxx").size.height;
    const double small = inkOf(caps, "xxxx").size.height;
    const double upper = inkOf(plain, "XXXX").size.height;
    EXPECT_GT(small, lower + 0.3);
    EXPECT_LT(small, upper - 2);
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
        const int width = int(std::ceil(measured.width * 2)) + 40;
        const int height = int(std::ceil(measured.height * 2)) + 4;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
        cairo_set_source_rgb(cr, 0, 0, 0);
        layout.draw(cr, {0, 0});
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        int rightmost = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (data[y * stride + x * 4 + 3] > 0)
                    rightmost = std::max(rightmost, x);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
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
    label->minimumScaleFactor = 0.6;
    label->text = "Stand Hours"; // a little too wide at 20 pt
    const double natural = label->intrinsicContentSize().width;
    ASSERT_GT(natural, 80);
    ASSERT_LT(natural * 0.6, 80);
    const WUFont fitted = label->fittedFont();
    EXPECT_LT(fitted.pointSize(), 20);
    EXPECT_GE(fitted.pointSize(), 12);
    auto probe = std::make_shared<WULabel>();
    probe->font = fitted;
    probe->text = label->text;
    EXPECT_LE(probe->intrinsicContentSize().width, 80 + 1);
    probe->font = fitted.fontWithSize(fitted.pointSize() + 0.5);
    EXPECT_GT(probe->intrinsicContentSize().width, 80);
    EXPECT_FALSE(label->isTruncated());

    label->text = "A text far too long to fit even at the smallest size";
    EXPECT_DOUBLE_EQ(label->fittedFont().pointSize(), 12);
    EXPECT_TRUE(label->isTruncated());
}
