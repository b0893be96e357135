/*
 * Draws one frame of the list at a given scroll offset: black ground first, then a rounded platter
 * and three lines of text for the rows in view. Rows share one height, so the first row in view
 * comes from a division, not a walk from the top. Text sizes are fitted when a row is first drawn
 * and kept for later frames.
 */
#include "bench/meridians_scroll/DirectListFrames.h"

#include <cmath>

namespace meridians_bench {

namespace {

constexpr double kPlatterRadius = 6;
constexpr Rgb kPlatter{0.2, 0.12, 0};

// Only builds the path; the caller fills it. The new sub-path stops cairo joining an earlier point
// to the first arc, and cairo itself draws the straight sides between arcs.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

} // namespace

// `cities` is held by reference, so it must outlive this object and keep its length: `fitted_`
// gets one slot per city here.
DirectListFrames::DirectListFrames(const std::vector<CityFace>& cities,
                                   const meridians::WorldClockListCellConstants& row,
                                   double screenWidth, double screenHeight, Rgb primary,
                                   Rgb secondary, PangoContext* pango)
    : cities_(cities), row_(row), width_(screenWidth), height_(screenHeight), primary_(primary),
      secondary_(secondary), text_(pango), fitted_(cities.size()) {}

// Each baseline is measured from the one above, so their sum reaches the day line's.
double DirectListFrames::rowHeight() const {
    return 2 * double(row_.platterPadding) + row_.cityBaseline + row_.timeBaseline +
           row_.dayBaseline + row_.bottomSpace;
}

// The reference stays valid because `fitted_` is never resized.
const DirectListFrames::Fitted& DirectListFrames::fitted(size_t index) {
    auto& slot = fitted_[index];
    if (!slot) {
        const double width = width_ - 2 * double(row_.textInset);
        const CityFace& city = cities_[index];
        slot = Fitted{
            text_.fittedSize({city.name, {}}, row_.cityFontSize, PANGO_WEIGHT_MEDIUM, width, 0),
            text_.fittedSize(city.dayLine, row_.dayFontSize, PANGO_WEIGHT_MEDIUM, width, 0)};
    }
    return *slot;
}

void DirectListFrames::drawRow(cairo_t* cr, size_t index, double top) {
    const CityFace& city = cities_[index];
    const double h = rowHeight();
    cairo_set_source_rgb(cr, kPlatter.red, kPlatter.green, kPlatter.blue);
    roundedRect(cr, row_.platterInset, top + row_.platterPadding, width_ - 2 * row_.platterInset,
                h - 2 * row_.platterPadding, kPlatterRadius);
    cairo_fill(cr);
    const Fitted& f = fitted(index);
    const double x = row_.textInset;
    const double cityBaseline = top + row_.platterPadding + row_.cityBaseline;
    const double timeBaseline = cityBaseline + row_.timeBaseline;
    const MarkedText name{city.name, {}};
    const struct {
        const MarkedText& text;
        double size;
        PangoWeight weight;
        double baseline;
        Rgb color;
    } lines[] = {
        {name, f.nameSize, PANGO_WEIGHT_MEDIUM, cityBaseline, primary_},
        {city.time, row_.timeFontSize, PANGO_WEIGHT_NORMAL, timeBaseline, primary_},
        {city.dayLine, f.daySize, PANGO_WEIGHT_MEDIUM, timeBaseline + row_.dayBaseline,
         secondary_},
    };
    for (const auto& line : lines) {
        PangoLayout* layout = text_.layout(line.text, line.size, line.weight);
        PangoText::drawOnBaseline(cr, layout, x, line.baseline, line.color);
        g_object_unref(layout);
    }
}

void DirectListFrames::draw(cairo_t* cr, double offset) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const double h = rowHeight();
    // With rows 50 high and an offset of 120, drawing starts at row 2, whose top is -20. A
    // negative offset is clamped to row 0 before the unsigned cast.
    for (size_t i = size_t(std::max(0.0, std::floor(offset / h))); i < cities_.size(); ++i) {
        const double top = double(i) * h - offset;
        if (top >= height_)
            break;
        if (top + h > 0)
            drawRow(cr, i, top);
    }
}

} // namespace meridians_bench
