#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/gfx/Context.h"

#include <string>
#include <vector>

typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

namespace platform::ui {

// One pango layout of a text run: what labels measure and what the cairo back end draws, so
// both agree to the fraction of a point. Sizes in points.
class TextLayout {
public:
    explicit TextLayout(const gfx::TextRun& run);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    Size size() const;
    // From the layout's top to the first and the last line's baseline.
    double firstBaseline() const;
    double lastBaseline() const;
    int lineCount() const;
    // Each line's text as it was broken, a soft hyphen ending a line included.
    std::vector<std::string> lineTexts() const;
    bool isTruncated() const;
    // The ink box of the glyphs, relative to the layout's top left.
    Rect inkRect() const;

    void draw(cairo_t* cr, Point origin) const;

private:
    PangoLayout* layout_;
};

} // namespace platform::ui
