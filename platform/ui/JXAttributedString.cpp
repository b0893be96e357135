/*
 * Keeps a UTF-8 string with a sorted list of attribute runs, and turns the pair into a
 * gfx::TextRun for measuring and drawing. Edits split runs at the ends of the range, change the
 * runs inside it, then merge equal neighbours, so the runs stay contiguous and minimal. Measuring
 * goes through textRun() too, so it sees the same fonts and spans as drawing, and then lays the
 * result out with TextLayout.
 */
#include "platform/ui/JXAttributedString.h"

#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// Wider than any screen: measured as unbounded (pango's units would overflow).
constexpr double kUnbounded = 100000;

// The results are PangoAlignment's values: 0 left, 1 centre, 2 right. Only Natural depends on the
// text direction; Left and Right are absolute.
int pangoAlignment(WUTextAlignment a, bool rightToLeft) {
    switch (a) {
    case WUTextAlignment::Center:
        return 1;
    case WUTextAlignment::Right:
        return 2;
    case WUTextAlignment::Natural:
        return rightToLeft ? 2 : 0;
    case WUTextAlignment::Left:
        break;
    }
    return 0;
}

} // namespace

JXAttributedString::JXAttributedString(std::string text, JXTextAttributes attributes)
    : text_(std::move(text)) {
    // Empty text gets no run, so its attributes are dropped and runs_ never starts with a
    // zero-length run.
    if (!text_.empty())
        runs_.push_back({{0, text_.size()}, std::move(attributes)});
}

// An index at or past the end gives default attributes.
JXTextAttributes JXAttributedString::attributesAtIndex(size_t index) const {
    for (const Run& r : runs_)
        if (index >= r.range.location && index < r.range.end())
            return r.attributes;
    return {};
}

// Makes index a run boundary. An index already on a boundary, or past the text, changes nothing.
// Splitting a run of 0 to 10 at 4 leaves 0 to 4 and 4 to 10 with the same attributes.
void JXAttributedString::splitAt(size_t index) {
    for (size_t i = 0; i < runs_.size(); ++i) {
        Run& r = runs_[i];
        if (index <= r.range.location || index >= r.range.end())
            continue;
        // The tail must be built before the run is shortened, because its length comes from the
        // old end.
        Run tail{{index, r.range.end() - index}, r.attributes};
        r.range.length = index - r.range.location;
        runs_.insert(runs_.begin() + static_cast<long>(i) + 1, std::move(tail));
        // The insert may have moved the runs, so r is no longer valid; at most one run can contain
        // the index anyway.
        return;
    }
}

// Adding lengths is enough because the runs touch each other; the ranges themselves are not
// checked.
void JXAttributedString::mergeNeighbours() {
    std::vector<Run> merged;
    for (Run& r : runs_) {
        if (!merged.empty() && merged.back().attributes == r.attributes)
            merged.back().range.length += r.range.length;
        else
            merged.push_back(std::move(r));
    }
    runs_ = std::move(merged);
}

void JXAttributedString::changeAttributes(JXRange range, const JXTextAttributes& attributes,
                                          bool replace) {
    if (!range.found() || range.location >= text_.size())
        return;
    // The length is capped before the addition so that a huge one cannot wrap around. With 10
    // bytes of text, location 3 and the largest size_t as length, this is min(10, 3 + 10) = 10.
    const size_t end =
        std::min(text_.size(), range.location + std::min(range.length, text_.size()));
    splitAt(range.location);
    splitAt(end);
    for (Run& r : runs_) {
        // After the two splits each run lies wholly inside or wholly outside the range. An empty
        // range matches none, and the merge below undoes its split.
        if (r.range.location < range.location || r.range.end() > end)
            continue;
        if (replace)
            r.attributes = attributes;
        else
            r.attributes.addAttributes(attributes);
    }
    mergeNeighbours();
}

void JXAttributedString::setAttributes(const JXTextAttributes& attributes, JXRange range) {
    changeAttributes(range, attributes, true);
}

void JXAttributedString::addAttributes(const JXTextAttributes& attributes, JXRange range) {
    changeAttributes(range, attributes, false);
}

void JXAttributedString::appendAttributedString(const JXAttributedString& other) {
    const size_t offset = text_.size();
    text_ += other.text_;
    for (Run r : other.runs_) {
        // The other string's runs count from its own start, so they move by our old length.
        r.range.location += offset;
        runs_.push_back(std::move(r));
    }
    // The last old run and the first appended one may be equal, and are joined here.
    mergeNeighbours();
}

std::optional<JXParagraphStyle> JXAttributedString::paragraphStyle() const {
    if (runs_.empty())
        return std::nullopt;
    // Still nullopt when the first run carries no paragraph style, even if a later run has one.
    return runs_.front().attributes.paragraphStyle;
}

gfx::TextRun JXAttributedString::textRun(const WUFont& font, const WUColor& color, bool rightToLeft,
                                         double fontScale) const {
    auto scaled = [fontScale](const WUFont& f) {
        return fontScale == 1 ? f : f.fontWithSize(f.pointSize() * fontScale);
    };
    gfx::TextRun run;
    run.text = text_;
    run.fontDescription = scaled(font).pangoDescription();
    run.color = color;
    for (const Run& r : runs_) {
        // The fallback is chosen before scaling, so a run's own font and the default scale alike.
        const WUFont f = scaled(r.attributes.font.value_or(font));
        run.spans.push_back({r.range.location, r.range.end(), f.pangoDescription(),
                             f.openTypeFeatures(), r.attributes.foregroundColor.value_or(color),
                             r.attributes.kern.value_or(0)});
    }
    const JXParagraphStyle style = paragraphStyle().value_or(JXParagraphStyle{});
    run.alignment = pangoAlignment(style.alignment, rightToLeft);
    run.lineSpacing = style.lineSpacing;
    run.truncateTail = style.lineBreakMode == WULineBreakMode::TruncateTail;
    return run;
}

Rect JXAttributedString::boundingRectWithSize(Size size, unsigned options) const {
    gfx::TextRun run = textRun(WUFont::systemFontOfSize(12), WUColor::black(), false);
    // Measure the full text: an ellipsis set by the paragraph style would shorten it.
    run.truncateTail = false;
    const bool wraps = options & JXStringDrawingUsesLineFragmentOrigin;
    // Otherwise the run keeps its default width, which also covers a negative one.
    if (wraps && size.width >= 0 && size.width < kUnbounded)
        run.width = size.width;
    TextLayout layout(run);
    if (!wraps) {
        // The layout measures from its top, so moving up by the baseline puts the baseline at y 0.
        // A baseline of 9 in a height of 12 gives a box from -9 to 3.
        const double baseline = layout.firstBaseline();
        if (options & JXStringDrawingUsesDeviceMetrics) {
            const Rect ink = layout.inkRect();
            return makeRect(ink.minX(), ink.minY() - baseline, ink.size.width, ink.size.height);
        }
        const Size s = layout.size();
        return makeRect(0, -baseline, s.width, s.height);
    }
    if (options & JXStringDrawingUsesDeviceMetrics)
        return layout.inkRect();
    Size s = layout.size();
    if ((options & JXStringDrawingTruncatesLastVisibleLine) && size.height < kUnbounded &&
        s.height > size.height) {
        // Whole lines that fit, and never less than the first.
        const double line = s.height / layout.lineCount();
        s.height = std::max(1.0, std::floor(size.height / line)) * line;
    }
    return makeRect(0, 0, s.width, s.height);
}

} // namespace platform::ui
