#pragma once

#include "platform/ui/TextLayout.h"
#include "platform/ui/WUFont.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::ui {

// The few layouts a label measured and drew lately, each kept while its run (text, fonts,
// width) stays the same, and the font its text last shrank to. A label lays its text out
// several times a draw (fitting, centring, baselines, drawing); pango does it once, and not
// at all for a run some label laid out before, which the process's shared layouts keep.
class TextLayoutCache {
public:
    std::shared_ptr<const TextLayout> layout(const gfx::TextRun& run);
    // The font fitted last time to `width` down to `floor`, if `unbounded` (the text on one
    // line in the label's own font) lays out as it did then.
    std::optional<WUFont> fittedFont(const gfx::TextRun& unbounded, double width, double floor);
    void setFittedFont(const gfx::TextRun& unbounded, double width, double floor,
                       const WUFont& font);

private:
    // Unbounded for fitting and sizing, at the bounds' width for drawing, and one to spare.
    static constexpr size_t kCapacity = 4;

    struct Fit {
        std::shared_ptr<const TextLayout> unbounded;
        double width;
        double floor;
        WUFont font;
    };

    std::shared_ptr<const TextLayout> layoutLocked(const gfx::TextRun& run);

    std::mutex lock_;
    std::vector<std::shared_ptr<const TextLayout>> recent_; // the latest used first
    std::optional<Fit> fit_;
};

} // namespace platform::ui
