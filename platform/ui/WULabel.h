#pragma once

#include "platform/ui/JXAttributedString.h"
#include "platform/ui/TextLayoutCache.h"
#include "platform/ui/WUFont.h"
#include "platform/ui/WUView.h"

#include <optional>
#include <string>

namespace platform::ui {

// Text laid out by pango in one font and colour, or as attributed text, centred vertically
// in the bounds.
class WULabel : public WUView {
public:
    explicit WULabel(Rect frame = {});
    std::string className() const override { return "WULabel"; }

    std::string text;
    WUFont font = WUFont::systemFontOfSize(16);
    WUColor textColor = WUColor::white();
    WUTextAlignment textAlignment = WUTextAlignment::Natural;
    int numberOfLines = 1; // 0: as many as the text needs
    WULineBreakMode lineBreakMode = WULineBreakMode::TruncateTail;
    bool adjustsFontSizeToFitWidth = false;
    double minimumScaleFactor = 0;
    bool allowsDefaultTighteningForTruncation = false;
    double kerning = 0;

    virtual void setText(std::string t) {
        text = std::move(t);
        attributedText.reset();
        setNeedsDisplay();
    }
    // Shown while its string is the label's text: setting the text alone drops it.
    std::optional<JXAttributedString> attributedText;
    void setAttributedText(std::optional<JXAttributedString> a) {
        text = a ? a->string() : std::string();
        attributedText = std::move(a);
        setNeedsDisplay();
    }

    // The font the text is drawn in: smaller than `font` when it shrinks to fit.
    WUFont fittedFont() const;
    bool isTruncated() const;
    // The lines as laid out in the bounds' width.
    std::vector<std::string> displayedLines() const;
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const { return sizeThatFits(Size{-1, -1}); }
    // From the top of the bounds to the last line's baseline, and from it to the bottom.
    double _lastLineBaseline() const;
    double _firstLineBaseline() const;
    double _baselineOffsetFromBottom() const;

    void drawRect(gfx::Context& ctx, Rect rect) override;

protected:
    // The text as the measurer takes it, in `f` (the label's font, maybe shrunk).
    virtual gfx::TextRun run(const WUFont& f, double width) const;

private:
    const JXAttributedString* shownAttributedText() const;
    int pangoAlignment() const;
    // The text laid out in `f`, `width` wide: kept while the run is the same.
    std::shared_ptr<const TextLayout> layout(const WUFont& f, double width) const;
    // Where the text block starts, centred vertically.
    double textTop(const WUFont& f) const;
    WUFont shrunkFont(double width, double floor) const;

    mutable TextLayoutCache layouts_;
};

} // namespace platform::ui
