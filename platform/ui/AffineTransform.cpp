/*
 * Rotates, chains and inverts 2D affine maps and finds the box of a mapped rect.
 */
#include "platform/ui/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

AffineTransform AffineTransform::rotation(double radians) {
    const double s = std::sin(radians);
    const double co = std::cos(radians);
    return {co, s, -s, co, 0, 0};
}

// Substituting this transform's x' and y' into n's equations gives each term, so order matters:
// our translation passes through n's matrix before n's own is added.
AffineTransform AffineTransform::concat(const AffineTransform& n) const {
    return {a * n.a + b * n.c, a * n.b + b * n.d,          c * n.a + d * n.c,
            c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

// Gives nullopt for a zero or non-finite determinant. Scale 2 with tx 10 has det 4 and inverts to
// scale 0.5 with tx -5.
std::optional<AffineTransform> AffineTransform::inverted() const {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    return AffineTransform{
        d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

// All four corners are needed because rotation or a negative scale can make any one of them the
// minimum.
Rect AffineTransform::apply(Rect r) const {
    const Point corners[] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                             apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return makeRect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace platform::ui
