#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/WUColor.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class TextLayout;
class WUImage;
} // namespace platform::ui

namespace platform::gfx {

using ui::AffineTransform;
using ui::Point;
using ui::Rect;
using ui::WUColor;

// The blend modes drawing code asks for, by their numbers.
enum class BlendMode { Normal = 0, Copy = 17 };
enum class LineCap { Butt = 0, Round = 1, Square = 2 };

// A stretch of a run's text (bytes of its UTF-8) in a font and colour of its own.
struct TextSpan {
    size_t start = 0;
    size_t end = 0;
    std::string fontDescription;
    std::string fontFeatures;
    std::optional<WUColor> color;
    double letterSpacing = 0;
    bool operator==(const TextSpan&) const = default;
};

// Text as laid out by the text measurer: a pango font description and the box it fills.
struct TextRun {
    std::string text;
    std::string fontDescription;
    std::string fontFeatures; // OpenType features, "tnum" and the like
    double letterSpacing = 0;
    WUColor color;
    Point origin;      // top left of the layout
    double width = -1; // wrap width; negative for one unbounded line
    int alignment = 0; // 0 left, 1 centre, 2 right
    int maxLines = 0;  // 0: every line
    bool truncateTail = false;
    bool wrapWords = false;      // break only between words (and at soft hyphens), not in them
    double lineSpacing = 0;      // added between lines
    std::vector<TextSpan> spans; // over the run's own font and colour, in order
};

// Where views, layers and drawing code draw. Paths are built, then filled or stroked.
class Context {
public:
    virtual ~Context() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void concatTransform(const AffineTransform& t) = 0;
    // Multiplies with the alpha in force at the last save().
    virtual void setAlpha(double alpha) = 0;
    virtual void setBlendMode(BlendMode mode) = 0;
    virtual void setFillColor(const WUColor& c) = 0;
    virtual void setStrokeColor(const WUColor& c) = 0;
    virtual void setLineWidth(double w) = 0;
    virtual void setLineCap(LineCap cap) = 0;
    // Lengths of dash and gap in turn, starting `phase` into them; empty for a solid line.
    virtual void setLineDash(const std::vector<double>& dashes, double phase) = 0;

    virtual void moveTo(Point p) = 0;
    virtual void lineTo(Point p) = 0;
    // Clockwise on screen (y down) from start to end, in radians.
    virtual void addArc(Point center, double radius, double start, double end) = 0;
    virtual void addRect(const Rect& r) = 0;
    virtual void addRoundedRect(const Rect& r, double radius) = 0;
    virtual void addEllipse(const Rect& r) = 0;
    virtual void closePath() = 0;
    virtual void fillPath() = 0;
    virtual void strokePath() = 0;
    virtual void clipPath() = 0;
    // The path filled or stroked with colour blending from `from` at `start` to `to` at `end`.
    virtual void fillPathWithLinearGradient(Point start, Point end, const WUColor& from,
                                            const WUColor& to) = 0;
    virtual void strokePathWithLinearGradient(Point start, Point end, const WUColor& from,
                                              const WUColor& to) = 0;

    virtual void drawImage(const ui::WUImage& image, const Rect& r) = 0;
    virtual void drawText(const TextRun& run) = 0;
    // The run drawn from a layout made for it earlier and kept, rather than laid out again.
    virtual void drawTextLayout(const TextRun& run, const ui::TextLayout& layout) {
        (void)layout;
        drawText(run);
    }

    void fillRect(const Rect& r) {
        addRect(r);
        fillPath();
    }
};

} // namespace platform::gfx
