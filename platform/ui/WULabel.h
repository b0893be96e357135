#pragma once

#include "platform/ui/WUFont.h"
#include "platform/ui/WUView.h"

#include <string>

namespace platform::ui {

enum class WUTextAlignment { Left = 0, Center = 1, Right = 2, Natural = 4 };
enum class WULineBreakMode {
    WordWrap = 0,
    CharWrap = 1,
    Clip = 2,
    TruncateHead = 3,
    TruncateTail = 4,
    TruncateMiddle = 5
};

// Text laid out by pango in one font and colour, centred vertically in the bounds.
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

    void setText(std::string t) {
        text = std::move(t);
        setNeedsDisplay();
    }

    // The font the text is drawn in: smaller than `font` when it shrinks to fit.
    WUFont fittedFont() const;
    bool isTruncated() const;
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const { return sizeThatFits(Size{-1, -1}); }
    // From the top of the bounds to the last line's baseline, and from it to the bottom.
    double _lastLineBaseline() const;
    double _firstLineBaseline() const;
    double _baselineOffsetFromBottom() const;

    void drawRect(gfx::Context& ctx, Rect rect) override;

private:
    gfx::TextRun run(const WUFont& f, double width) const;
    int pangoAlignment() const;
    // Where the text block starts, centred vertically.
    double textTop(const WUFont& f) const;
};

} // namespace platform::ui
