#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/gfx/Context.h"

#include <string>
#include <vector>

typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

namespace platform::ui {

// One pango layout of a text run: what labels measure and what the cairo back end draws, so
// both agree to the fraction of a point. Sizes in points. Measured once when made, so one
// layout can be kept and shared: only drawing goes back to pango, under the font library's lock.
class TextLayout {
public:
    explicit TextLayout(const gfx::TextRun& run);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Whether `run` comes out as this layout: the same text, fonts, width and wrapping.
    // Colour and origin are the drawer's, not the layout's.
    bool laysOut(const gfx::TextRun& run) const;
    // A hash of what laysOut compares: runs it takes for one layout hash alike.
    static size_t hashOfLayout(const gfx::TextRun& run);

    Size size() const { return size_; }
    // From the layout's top to the first and the last line's baseline.
    double firstBaseline() const { return firstBaseline_; }
    double lastBaseline() const { return lastBaseline_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }
    // Each line's text as it was broken, a soft hyphen ending a line included.
    const std::vector<std::string>& lineTexts() const { return lines_; }
    bool isTruncated() const { return truncated_; }
    // The ink box of the glyphs, relative to the layout's top left.
    Rect inkRect() const { return ink_; }

    void draw(cairo_t* cr, Point origin) const;

private:
    void measure();

    gfx::TextRun run_;
    PangoLayout* layout_;
    Size size_;
    double firstBaseline_ = 0;
    double lastBaseline_ = 0;
    std::vector<std::string> lines_;
    bool truncated_ = false;
    Rect ink_;
};

} // namespace platform::ui
