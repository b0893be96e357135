/*
 * Does the arithmetic for cutting, centring and rounding rects. The centring functions share
 * WURoundToViewScale, which snaps to device pixels; WURectIntegral works in whole points instead.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

void GXRectDivide(Rect rect, Rect* slice, Rect* remainder, double amount, RectEdge edge) {
    const bool horizontal = edge == RectEdge::MinX || edge == RectEdge::MaxX;
    const double extent = horizontal ? rect.size.width : rect.size.height;
    // A cut larger than the rect takes all of it and a negative one takes nothing.
    amount = std::clamp(amount, 0.0, extent);
    Rect s = rect;
    Rect r = rect;
    switch (edge) {
    case RectEdge::MinX:
        s.size.width = amount;
        r.origin.x += amount;
        r.size.width -= amount;
        break;
    case RectEdge::MaxX:
        // Measured from the far edge: cutting 30 off a width of 100 at x 0 puts the slice at 70
        // and leaves 0 to 70.
        s.origin.x = rect.maxX() - amount;
        s.size.width = amount;
        r.size.width -= amount;
        break;
    case RectEdge::MinY:
        s.size.height = amount;
        r.origin.y += amount;
        r.size.height -= amount;
        break;
    case RectEdge::MaxY:
        s.origin.y = rect.maxY() - amount;
        s.size.height = amount;
        r.size.height -= amount;
        break;
    }
    // Either output may be null. As rect is a copy, an output may point at the caller's own rect.
    if (slice)
        *slice = s;
    if (remainder)
        *remainder = r;
}

double WURoundToViewScale(double value, double scale) {
    if (scale <= 0)
        scale = 1;
    // At scale 2, 10.3 becomes 20.6, rounds to 21 and returns as 10.5.
    return std::round(value * scale) / scale;
}

Rect WURectCenteredAboutPointScale(Size size, Point center, double scale) {
    return Rect{{WURoundToViewScale(center.x - size.width / 2, scale),
                 WURoundToViewScale(center.y - size.height / 2, scale)},
                size};
}

Rect WURectCenteredYInRectScale(Rect rect, Rect container, double scale) {
    rect.origin.y = WURoundToViewScale(container.midY() - rect.size.height / 2, scale);
    return rect;
}

// Rounds the edges, not the size: x 0.5 with width 1 spans 0.5 to 1.5, which needs 0 to 2.
Rect WURectIntegral(Rect rect) {
    const double x0 = std::floor(rect.minX());
    const double y0 = std::floor(rect.minY());
    const double x1 = std::ceil(rect.maxX());
    const double y1 = std::ceil(rect.maxY());
    return makeRect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace platform::ui
