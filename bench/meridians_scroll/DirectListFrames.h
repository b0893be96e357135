// The world clock's list drawn by direct cairo and pango calls: a platter a row, the city's
// name, its time and its day line, at the list's scroll offset.
#pragma once

#include "bench/meridians_scroll/CityFace.h"
#include "worldclock/WorldClockListCellConstants.h"

#include <cairo.h>
#include <vector>

namespace meridians_bench {

class DirectListFrames {
public:
    DirectListFrames(const std::vector<CityFace>& cities,
                     const meridians::WorldClockListCellConstants& row, double screenWidth,
                     double screenHeight, Rgb primary, Rgb secondary, PangoContext* pango);
    void draw(cairo_t* cr, double offset);

private:
    struct Fitted {
        double nameSize, daySize;
    };
    double rowHeight() const;
    void drawRow(cairo_t* cr, size_t index, double top);
    const Fitted& fitted(size_t index);

    const std::vector<CityFace>& cities_;
    meridians::WorldClockListCellConstants row_;
    double width_, height_;
    Rgb primary_, secondary_;
    PangoText text_;
    // Each name's and day line's size, fitted to the row once.
    std::vector<std::optional<Fitted>> fitted_;
};

} // namespace meridians_bench
