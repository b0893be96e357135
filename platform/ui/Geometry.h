#pragma once

namespace platform::ui {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
};

inline Rect makeRect(double x, double y, double w, double h) {
    return Rect{{x, y}, {w, h}};
}

struct WUEdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const WUEdgeInsets&) const = default;
};

// `rect` with the insets taken off its edges.
inline Rect WUEdgeInsetsInsetRect(Rect rect, const WUEdgeInsets& insets) {
    return makeRect(rect.origin.x + insets.left, rect.origin.y + insets.top,
                    rect.size.width - insets.left - insets.right,
                    rect.size.height - insets.top - insets.bottom);
}

enum class RectEdge { MinX, MinY, MaxX, MaxY };

// Cuts `amount` off `rect` at `edge` into slice; what is left goes to remainder.
void GXRectDivide(Rect rect, Rect* slice, Rect* remainder, double amount, RectEdge edge);
// A rect of `size` centred on `center`, its origin rounded to the pixel grid of `scale`.
Rect WURectCenteredAboutPointScale(Size size, Point center, double scale);
// `rect` moved vertically to the middle of `container`, rounded to the pixel grid.
Rect WURectCenteredYInRectScale(Rect rect, Rect container, double scale);
double WURoundToViewScale(double value, double scale);
// The smallest rect on whole points that holds `rect`.
Rect WURectIntegral(Rect rect);

} // namespace platform::ui
