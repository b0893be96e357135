/*
 * Looks for one font size at which a whole set of strings fits, laying them out at sizes going
 * down from the font's own. The two public methods differ only in the floor and in the test they
 * hand to largestFitting: wrapped into a rectangle, or on one line of limited width. Each test
 * makes new TextLayouts, so the cost grows with the strings and the steps tried.
 */
#include "platform/ui/VGUITextFitting.h"

#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace platform::ui {

namespace {

// Measures with pango as labels do, to the hundredth of a point that rounding may cost.
constexpr double kSlack = 0.01;

gfx::TextRun plainRun(const std::string& text, const WUFont& font, double width) {
    gfx::TextRun run;
    run.text = text;
    run.fontDescription = font.pangoDescription();
    run.fontFeatures = font.openTypeFeatures();
    run.width = width;
    run.wrapWords = true;
    return run;
}

// A width of -1 sets no bound, so the text is not wrapped.
double lineWidth(const std::string& text, const WUFont& font) {
    return TextLayout(plainRun(text, font, -1)).size().width;
}

bool fitsRectangle(const std::string& text, const WUFont& font, Size size) {
    // Wrapping can't help a word wider than the box, so one such word fails the size before the
    // height is measured. Text without words goes by its height alone.
    std::istringstream words(text);
    for (std::string w; words >> w;)
        if (lineWidth(w, font) > size.width + kSlack)
            return false;
    return TextLayout(plainRun(text, font, size.width)).size().height <= size.height + kSlack;
}

JXTextAttributes
largestFitting(const std::vector<std::string>& strings, const WUFont& font, double floor,
               const std::function<bool(const std::string&, const WUFont&)>& fits) {
    JXTextAttributes attributes;
    // From 12 down to a floor of 11.25 this tries 12 and 11.5; the next step, 11, is below the
    // floor, which ends the loop.
    for (double size = font.pointSize(); size >= floor; size -= VGUITextFitting::kStep) {
        const WUFont f = font.fontWithSize(size);
        // With no strings this is true at once, so the first size tried is the answer.
        if (std::all_of(strings.begin(), strings.end(),
                        [&](const std::string& s) { return fits(s, f); })) {
            attributes.font = f;
            return attributes;
        }
    }
    // Nothing fitted, so the floor is returned unmeasured and the text may still overflow.
    attributes.font = font.fontWithSize(floor);
    return attributes;
}

} // namespace

JXTextAttributes
VGUITextFitting::computeAttributesToFitStringsInRectangle(const std::vector<std::string>& strings,
                                                          const WUFont& font, Size size) {
    return largestFitting(
        strings, font, kSmallestSize,
        [size](const std::string& s, const WUFont& f) { return fitsRectangle(s, f, size); });
}

JXTextAttributes VGUITextFitting::computeAttributesToFitStringsOnSingleLine(
    const std::vector<std::string>& strings, const WUFont& font, double minimumFontSize,
    double maxWidth) {
    // A minimum above the font's own size is lowered to it: 20 for a 17 point font becomes 17, so
    // that size is still tried once.
    const double floor = std::clamp(minimumFontSize, kSmallestSize, font.pointSize());
    return largestFitting(strings, font, floor, [maxWidth](const std::string& s, const WUFont& f) {
        return lineWidth(s, f) <= maxWidth + kSlack;
    });
}

} // namespace platform::ui
