/*
 * Checks the text-fitting functions against sizes measured by Pango directly, so an error in the
 * fitting code can't hide behind its own measurements. Each main test asks two things of the
 * chosen font: the strings fit at its size, and they no longer fit half a point larger. The
 * remaining checks cover the ends of the range, where the size stops at a minimum or stays as it
 * was given.
 */
#include "platform/ui/FontLibrary.h"
#include "platform/ui/VGUITextFitting.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

using namespace platform::ui;

namespace {

// Pango's own logical size of `text` in `font`, wrapped at `width` points (negative: not).
Size pangoSize(const WUFont& font, const std::string& text, double width = -1) {
    // The caller owns the context it gets here and has to release it, like the layout and the font
    // description below.
    PangoContext* context = FontLibrary::createContext();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* d = pango_font_description_from_string(font.pangoDescription().c_str());
    pango_layout_set_font_description(layout, d);
    pango_layout_set_text(layout, text.c_str(), -1);
    if (width >= 0) {
        // Pango counts in units of 1/1024 point, so 120 points become 122880.
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        // A word longer than the line is left whole and sticks out, so the height alone won't
        // reveal it.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    pango_font_description_free(d);
    g_object_unref(layout);
    g_object_unref(context);
    return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
}

double widest(const std::vector<std::string>& strings, const WUFont& font) {
    double w = 0;
    for (const auto& s : strings)
        w = std::max(w, pangoSize(font, s).width);
    return w;
}

} // namespace

TEST(VGUITextFitting, OneLineSizeIsTheLargestThatFitsWithinHalfAPoint) {
    const WUFont header = WUFont::systemFontOfSize(16, WUFontWeight::Medium);
    const std::vector<std::string> titles{"MOVE 100%", "EXERCISE 100%", "STAND 100%"};
    struct Case {
        const char* name;
        double maxWidth;
        double minimum;
    } cases[] = {{"compact", 94, 11}, {"large", 110, 11}, {"roomy", 400, 11}, {"cramped", 40, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a =
            VGUIComputeAttributesToFitStringsOnSingleLineWithMaximumWidthAndMinimumFontSize(
                titles, header, c.minimum, c.maxWidth);
        ASSERT_TRUE(a.font);
        const double size = a.font->pointSize();
        EXPECT_EQ(a.font->weight(), WUFontWeight::Medium);
        EXPECT_GE(size, c.minimum);
        EXPECT_LE(size, 16);
        // At the minimum the strings may still be too wide, as the fitting stops there whatever
        // the width, so neither width check applies.
        const bool atFloor = size == c.minimum;
        if (!atFloor) {
            EXPECT_LE(widest(titles, *a.font), c.maxWidth + 0.01);
        }
        // If 12.5 were chosen for 94 points, the widest title would have to overflow at 13. At 16
        // there is no larger size to try, since the header's own size is the limit.
        if (size < 16 && !atFloor) {
            EXPECT_GT(widest(titles, header.fontWithSize(size + 0.5)), c.maxWidth);
        }
    }
}

TEST(VGUITextFitting, RectangleSizeWrapsWithoutSplittingWords) {
    const WUFont description = WUFont::systemFontOfSize(16);
    const std::vector<std::string> texts{
        "Burn active calories by moving more.",
        "Get a brisk walk in every day.",
        "Stand and move for a minute in each hour.",
    };
    const Size box{120, 60};
    const auto a = VGUIComputeAttributesToFitStringsInRectangle(texts, description, box);
    ASSERT_TRUE(a.font);
    const double size = a.font->pointSize();
    // Were the texts to fit at 16 already, the larger size tried at the end would prove nothing.
    ASSERT_LT(size, 16);
    auto fits = [&](const WUFont& f) {
        for (const auto& t : texts) {
            if (pangoSize(f, t, box.width).height > box.height + 0.01)
                return false;
            // Measures each word by itself, unwrapped, to catch one that is wider than the box.
            size_t start = 0;
            while (start < t.size()) {
                size_t end = t.find(' ', start);
                if (end == std::string::npos)
                    end = t.size();
                if (pangoSize(f, t.substr(start, end - start)).width > box.width + 0.01)
                    return false;
                // Steps over the space. After the last word this passes the end of the text and
                // stops the loop.
                start = end + 1;
            }
        }
        return true;
    };
    EXPECT_TRUE(fits(*a.font));
    EXPECT_FALSE(fits(description.fontWithSize(size + 0.5)));

    // A word wider than the box at any size ends at the smallest size, not in a loop.
    const auto tiny = VGUIComputeAttributesToFitStringsInRectangle({"Incomprehensibilities"},
                                                                   description, {4, 100});
    EXPECT_DOUBLE_EQ(tiny.font->pointSize(), VGUITextFitting::kSmallestSize);
    // Strings that fit already keep the font's size.
    EXPECT_DOUBLE_EQ(
        VGUIComputeAttributesToFitStringsInRectangle({"Go"}, description, box).font->pointSize(),
        16);
}
