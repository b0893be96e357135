/*
 * Paints the background, the platter and then the two labels, in that order, since each covers
 * what lies beneath. The labels belong to the cell and are reached through weak pointers, so one
 * that is gone is simply not drawn. Each label is positioned by its baseline, and a name all in
 * Arabic letters is lifted a little.
 */
#include "worldclock/WorldClockListCellRenderedContent.h"

#include "platform/ui/gfx/Context.h"
#include "worldclock/WUColorWorldClockAdditions.h"

namespace meridians {

using namespace platform::ui;

namespace {

constexpr double kPlatterCornerRadius = 6;
const WUColor kPlatterColor{0.2, 0.12, 0, 1};

bool isArabicLetter(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}

} // namespace

// Decodes the UTF-8 by hand and stops at the first character that is neither a space nor in the
// Arabic ranges. The bytes D8 A7 give (0x18 << 6) | 0x27 = 0x627, which is Arabic. Digits and
// Latin punctuation make the answer false.
bool WorldClockListCellRenderedContent::isAllArabic(const std::string& text) {
    bool any = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? lead : lead & (0x7F >> n);
        for (size_t k = 1; k < n && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        if (c == ' ')
            continue;
        if (!isArabicLetter(c))
            return false;
        any = true;
    }
    // An empty text, or one of spaces alone, is not Arabic.
    return any;
}

// The cell calls this on each layout pass, also when only the time changed, so an equal frame must
// not cost a redraw.
void WorldClockListCellRenderedContent::setFrameRedrawing(Rect frame) {
    if (frame == this->frame())
        return;
    setFrame(frame);
    setNeedsDisplay();
}

void WorldClockListCellRenderedContent::drawLabel(platform::gfx::Context& ctx, WULabel& label,
                                                  double baseline, double raise) {
    const double width = bounds().size.width - 2 * constants_.textInset;
    // x is the same either way round: the label spans the row between the insets.
    const double x = constants_.textInset;
    // The label gets its final width first, because the baseline is measured next and the font may
    // shrink to fit that width.
    label.setFrame(makeRect(x, 0, width, label.bounds().size.height));
    const double y = baseline - label._lastLineBaseline() - raise;
    label.setFrame(makeRect(x, y, width, label.bounds().size.height));
    ctx.save();
    // The label has no superview to offset its drawing, so the context is moved to its origin and
    // restored afterwards.
    ctx.concatTransform(AffineTransform::translation(x, y));
    label.drawRect(ctx, label.bounds());
    ctx.restore();
}

void WorldClockListCellRenderedContent::drawRect(platform::gfx::Context& ctx, Rect rect) {
    const WorldClockListCellConstants& k = constants_;
    const Size size = bounds().size;
    ctx.setFillColor(WUColorWorldClockAdditions::worldClockBackgroundColor());
    ctx.fillRect(rect);
    auto city = cityLabel.lock();
    auto day = dayDifferenceLabel.lock();
    ctx.setFillColor(kPlatterColor);
    ctx.addRoundedRect(makeRect(k.platterInset, k.platterPadding, size.width - 2 * k.platterInset,
                                size.height - 2 * k.platterPadding),
                       kPlatterCornerRadius);
    ctx.fillPath();
    if (city)
        drawLabel(ctx, *city, k.platterPadding + k.cityBaseline,
                  isAllArabic(city->text) ? k.arabicCityRaise : 0);
    // A day label hidden for a snapshot is left out here.
    if (day && !day->isHidden())
        drawLabel(ctx, *day, k.platterPadding + k.cityBaseline + k.timeBaseline + k.dayBaseline, 0);
}

} // namespace meridians
