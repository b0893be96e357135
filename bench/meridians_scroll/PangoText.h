// Text as the direct side lays it out: pango layouts of a line in one weight and size, some of
// its byte ranges in small caps, placed by their baselines.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>
#include <string>
#include <utility>
#include <vector>

namespace meridians_bench {

// A line of text and the byte ranges of it set in small caps (designators, units).
struct MarkedText {
    std::string text;
    std::vector<std::pair<size_t, size_t>> smallCaps;
};

struct Rgb {
    double red, green, blue;
};

class PangoText {
public:
    // `context` is the caller's, kept for as long as this is used.
    explicit PangoText(PangoContext* context) : context_(context) {}

    // A new layout (the caller unrefs it) of one unbounded line, or of lines `wrapWidth` wide.
    PangoLayout* layout(const MarkedText& text, double size, PangoWeight weight,
                        double wrapWidth = -1) const;
    // The largest size, down from `size` by half points to `floor`, at which the line is no
    // wider than `width`; `floor` (at least 1) when none is.
    double fittedSize(const MarkedText& text, double size, PangoWeight weight, double width,
                      double floor) const;

    static double width(PangoLayout* layout);
    static double height(PangoLayout* layout);
    static double lastBaseline(PangoLayout* layout);
    // Drawn with its left edge at `x` and its last line's baseline at `baseline`.
    static void drawOnBaseline(cairo_t* cr, PangoLayout* layout, double x, double baseline,
                               Rgb color, double alpha = 1);

private:
    PangoContext* context_;
};

} // namespace meridians_bench
