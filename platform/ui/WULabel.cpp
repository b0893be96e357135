/*
 * Turns a label's text and style into laid-out lines, then measures or draws them. run() gathers
 * the fields into a text run, and layouts_ keeps the layout made from it. fittedFont() chooses the
 * size first, and the line, baseline and drawing methods all use its answer, so what they report
 * matches what is drawn. sizeThatFits() measures at the full font instead.
 */
#include "platform/ui/WULabel.h"

#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::ui {

namespace {

// How much a shrinking label gives up in each step.
constexpr double kShrinkStep = 0.5;

} // namespace

WULabel::WULabel(Rect frame) : WUView(frame) {
    userInteractionEnabled = false;
}

// The values are pango's own: 0 left, 1 centre, 2 right. Natural follows the layout direction.
int WULabel::pangoAlignment() const {
    switch (textAlignment) {
    case WUTextAlignment::Left:
        return 0;
    case WUTextAlignment::Center:
        return 1;
    case WUTextAlignment::Right:
        return 2;
    case WUTextAlignment::Natural:
        return _shouldReverseLayoutDirection() ? 2 : 0;
    }
    return 0;
}

// `text` is public and can be assigned without setText(), so the strings are compared to catch an
// attributed text left behind.
const JXAttributedString* WULabel::shownAttributedText() const {
    return attributedText && attributedText->string() == text ? &*attributedText : nullptr;
}

// A negative width means unbounded. Attributed text is scaled by the ratio of `f` to the label's
// font, 12 over 16 giving 0.75, and keeps its paragraph style's alignment if it has one. Kerning
// is passed for plain text only.
gfx::TextRun WULabel::run(const WUFont& f, double width) const {
    gfx::TextRun r;
    if (const JXAttributedString* a = shownAttributedText()) {
        r = a->textRun(font, textColor, _shouldReverseLayoutDirection(),
                       f.pointSize() / font.pointSize());
        if (!a->paragraphStyle())
            r.alignment = pangoAlignment();
    } else {
        r.text = text;
        r.fontDescription = f.pangoDescription();
        r.fontFeatures = f.openTypeFeatures();
        r.letterSpacing = kerning;
        r.color = textColor;
        r.alignment = pangoAlignment();
    }
    r.width = width;
    r.maxLines = numberOfLines;
    r.truncateTail = width >= 0 && lineBreakMode == WULineBreakMode::TruncateTail;
    return r;
}

std::shared_ptr<const TextLayout> WULabel::layout(const WUFont& f, double width) const {
    return layouts_.layout(run(f, width));
}

// Shrinks only a single line with a known width. The result is remembered under the unbounded run,
// the width and the floor, so changing one of these leads to a new search. A 16 point font with a
// minimum scale of 0.5 has a floor of 8.
WUFont WULabel::fittedFont() const {
    const double width = bounds().size.width;
    if (!adjustsFontSizeToFitWidth || numberOfLines != 1 || width <= 0)
        return font;
    const double floor = font.pointSize() * std::clamp(minimumScaleFactor, 0.0, 1.0);
    const gfx::TextRun unbounded = run(font, -1);
    if (auto fitted = layouts_.fittedFont(unbounded, width, floor))
        return *fitted;
    const WUFont f = shrunkFont(width, floor);
    layouts_.setFittedFont(unbounded, width, floor, f);
    return f;
}

WUFont WULabel::shrunkFont(double width, double floor) const {
    const double natural = layout(font, -1)->size().width;
    if (natural <= width)
        return font;
    // The sizes below the font's, step by step down to the floor.
    std::vector<double> sizes;
    for (double size = font.pointSize() - kShrinkStep; size >= floor; size -= kShrinkStep)
        sizes.push_back(size);
    // The floor lies less than one step below the font's size, as 15.8 does for 16, so it is the
    // only smaller size to offer.
    if (sizes.empty())
        return font.fontWithSize(std::max(floor, 1.0));
    const auto fits = [&](size_t i) {
        // Trial sizes are laid out directly, bypassing layouts_, so they do not fill the cache.
        return TextLayout(run(font.fontWithSize(sizes[i]), -1)).size().width <= width;
    };
    // Text widens with its size: start where it should just fit and walk to the largest size
    // that does, rather than lay the text out at every size from the top.
    const double guess = (font.pointSize() - font.pointSize() * width / natural) / kShrinkStep;
    // For a 16 point font, 100 wide in a space of 80, the guess is (16 - 12.8) / 0.5 = 6.4,
    // rounded up to 7 steps: index 6, size 12.5. The lower bound of 1 keeps the subtraction from
    // wrapping below zero.
    size_t i = std::min(sizes.size(), static_cast<size_t>(std::max(1.0, std::ceil(guess)))) - 1;
    if (fits(i)) {
        // The sizes run from large to small, so a lower index is a larger font.
        while (i > 0 && fits(i - 1))
            --i;
        return font.fontWithSize(sizes[i]);
    }
    while (++i < sizes.size())
        if (fits(i))
            return font.fontWithSize(sizes[i]);
    // Nothing fits: use the floor, but at least 1 point.
    return font.fontWithSize(std::max(floor, 1.0));
}

bool WULabel::isTruncated() const {
    return layout(fittedFont(), bounds().size.width)->isTruncated();
}

std::vector<std::string> WULabel::displayedLines() const {
    return layout(fittedFont(), bounds().size.width)->lineTexts();
}

// A single line is measured unbounded, whatever width is offered. Rounding up keeps the last
// fraction of a point from being cut off.
Size WULabel::sizeThatFits(Size size) const {
    const double width = numberOfLines == 1 ? -1 : size.width;
    const Size s = layout(font, width)->size();
    return {std::ceil(s.width), std::ceil(s.height)};
}

// Negative when the text is taller than the bounds: 26 in a height of 20 gives -3, so it overflows
// equally above and below.
double WULabel::textTop(const WUFont& f) const {
    return (bounds().size.height - layout(f, bounds().size.width)->size().height) / 2;
}

double WULabel::_firstLineBaseline() const {
    const WUFont f = fittedFont();
    return textTop(f) + layout(f, bounds().size.width)->firstBaseline();
}

double WULabel::_lastLineBaseline() const {
    const WUFont f = fittedFont();
    return textTop(f) + layout(f, bounds().size.width)->lastBaseline();
}

double WULabel::_baselineOffsetFromBottom() const {
    return bounds().size.height - _lastLineBaseline();
}

void WULabel::drawRect(gfx::Context& ctx, Rect rect) {
    if (text.empty())
        return;
    const WUFont f = fittedFont();
    gfx::TextRun r = run(f, rect.size.width);
    r.origin = Point{rect.minX(), rect.minY() + textTop(f)};
    const auto laidOut = layouts_.layout(r);
    ctx.save();
    // Text larger than the rect is cut at its edges; restore() lifts the clip again.
    ctx.addRect(rect);
    ctx.clipPath();
    ctx.drawTextLayout(r, *laidOut);
    ctx.restore();
}

} // namespace platform::ui
