#include "platform/ui/ResourceArtwork.h"

#include "platform/ui/WUScreen.h"

#include <cmath>
#include <numbers>

namespace platform::ui {

namespace {

using platform::gfx::Context;
using platform::gfx::LineCap;

constexpr double kPi = std::numbers::pi;

// Strokes a polyline of points given in a unit box scaled to `s`.
void strokeLines(Context& c, Size s, std::initializer_list<Point> unitPoints, double width) {
    c.setStrokeColor(WUColor::white());
    c.setLineWidth(width);
    c.setLineCap(LineCap::Round);
    bool first = true;
    for (Point p : unitPoints) {
        const Point at{p.x * s.width, p.y * s.height};
        first ? c.moveTo(at) : c.lineTo(at);
        first = false;
    }
    c.strokePath();
}

void plus(Context& c, Size s) {
    const double w = s.width * 0.14;
    strokeLines(c, s, {{0.15, 0.5}, {0.85, 0.5}}, w);
    strokeLines(c, s, {{0.5, 0.15}, {0.5, 0.85}}, w);
}

void minus(Context& c, Size s) {
    strokeLines(c, s, {{0.15, 0.5}, {0.85, 0.5}}, s.width * 0.14);
}

void list(Context& c, Size s) {
    c.setFillColor(WUColor::white());
    for (double y : {0.25, 0.5, 0.75}) {
        c.addEllipse(
            makeRect(s.width * 0.1, s.height * (y - 0.06), s.width * 0.12, s.height * 0.12));
        c.fillPath();
        strokeLines(c, s, {{0.35, y}, {0.9, y}}, s.height * 0.09);
    }
}

void calendar(Context& c, Size s) {
    const Rect page = makeRect(s.width * 0.1, s.height * 0.15, s.width * 0.8, s.height * 0.75);
    c.setStrokeColor(WUColor::white());
    c.setLineWidth(s.width * 0.07);
    c.addRoundedRect(page, s.width * 0.1);
    c.strokePath();
    c.setFillColor(WUColor::white());
    c.fillRect(makeRect(page.minX(), page.minY(), page.size.width, page.size.height * 0.25));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            c.fillRect(makeRect(s.width * (0.24 + 0.2 * col), s.height * (0.5 + 0.18 * row),
                                s.width * 0.12, s.height * 0.1));
}

void goal(Context& c, Size s) {
    c.setStrokeColor(WUColor::white());
    c.setLineWidth(s.width * 0.08);
    const Point centre{s.width / 2, s.height / 2};
    for (double r : {0.4, 0.22}) {
        c.addArc(centre, s.width * r, 0, 2 * kPi);
        c.strokePath();
    }
    c.setFillColor(WUColor::white());
    c.addEllipse(makeRect(s.width * 0.44, s.height * 0.44, s.width * 0.12, s.height * 0.12));
    c.fillPath();
}

// A chevron pointing right at `x`, as the move and exercise rings' glyphs.
void chevron(Context& c, Size s, double x) {
    strokeLines(c, s, {{x - 0.3, 0.2}, {x, 0.5}, {x - 0.3, 0.8}}, s.width * 0.16);
}

void arrowMove(Context& c, Size s) {
    chevron(c, s, 0.7);
}

void arrowExercise(Context& c, Size s) {
    chevron(c, s, 0.55);
    chevron(c, s, 0.85);
}

void arrowStand(Context& c, Size s) {
    strokeLines(c, s, {{0.2, 0.5}, {0.5, 0.2}, {0.8, 0.5}}, s.width * 0.16);
    strokeLines(c, s, {{0.5, 0.2}, {0.5, 0.85}}, s.width * 0.16);
}

// Half a sun on the horizon with an arrow rising or setting above it.
void sun(Context& c, Size s, bool rising) {
    c.setFillColor(WUColor::white());
    c.addArc({s.width / 2, s.height * 0.85}, s.height * 0.35, kPi, 2 * kPi);
    c.closePath();
    c.fillPath();
    strokeLines(c, s, {{0.05, 0.9}, {0.95, 0.9}}, s.height * 0.08);
    const double tip = rising ? 0.05 : 0.35;
    const double tail = rising ? 0.35 : 0.05;
    const double wing = rising ? 0.15 : 0.25;
    strokeLines(c, s, {{0.5, tail}, {0.5, tip}}, s.height * 0.08);
    strokeLines(c, s, {{0.38, wing}, {0.5, tip}, {0.62, wing}}, s.height * 0.08);
}

void sunrise(Context& c, Size s) {
    sun(c, s, true);
}

void sunset(Context& c, Size s) {
    sun(c, s, false);
}

// Equirectangular: sea with continents as ellipses at roughly their longitudes and latitudes.
void worldMap(Context& c, Size s) {
    c.setFillColor(WUColor::rgb(16, 40, 72));
    c.fillRect(makeRect(0, 0, s.width, s.height));
    struct Land {
        double longitude, latitude, halfWidth, halfHeight; // degrees
    };
    constexpr Land lands[] = {
        {-100, 45, 35, 22}, {-60, -15, 18, 30}, {15, 50, 22, 12}, {20, 5, 20, 30},
        {90, 45, 50, 20},   {135, -25, 18, 12}, {-40, 72, 12, 8},
    };
    c.setFillColor(WUColor::rgb(70, 120, 70));
    for (const Land& l : lands) {
        const double x = (l.longitude + 180) / 360 * s.width;
        const double y = (90 - l.latitude) / 180 * s.height;
        const double w = l.halfWidth / 360 * s.width;
        const double h = l.halfHeight / 180 * s.height;
        c.addEllipse(makeRect(x - w, y - h, 2 * w, 2 * h));
        c.fillPath();
    }
}

struct Artwork {
    const char* name;
    Size compactSize; // points on the compact screen; the large one scales it by its width
    void (*draw)(Context&, Size);
};

constexpr Artwork kArtwork[] = {
    {"Plus-Glyph", {22, 22}, plus},
    {"Minus-Glyph", {22, 22}, minus},
    {"list", {26, 26}, list},
    {"calendar", {26, 26}, calendar},
    {"goal", {26, 26}, goal},
    {"arrow_move_sm", {12, 12}, arrowMove},
    {"arrow_exercise_sm", {12, 12}, arrowExercise},
    {"arrow_stand_sm", {12, 12}, arrowStand},
    {"Sunrise", {14, 12}, sunrise},
    {"Sunset", {14, 12}, sunset},
    {"WorldMap", {272, 136}, worldMap},
};

const Artwork* find(const std::string& name) {
    for (const Artwork& a : kArtwork)
        if (name == a.name)
            return &a;
    return nullptr;
}

} // namespace

std::vector<std::string> ResourceArtwork::names() {
    std::vector<std::string> out;
    for (const Artwork& a : kArtwork)
        out.push_back(a.name);
    return out;
}

std::optional<Size> ResourceArtwork::sizeForVariant(const std::string& name, int variant) {
    const Artwork* a = find(name);
    if (!a)
        return std::nullopt;
    const double k = WUScreen::sizeForVariant(variant).width / WUScreen::sizeForVariant(0).width;
    return Size{std::round(a->compactSize.width * k), std::round(a->compactSize.height * k)};
}

bool ResourceArtwork::draw(const std::string& name, platform::gfx::Context& context, Size size) {
    const Artwork* a = find(name);
    if (!a)
        return false;
    context.save();
    a->draw(context, size);
    context.restore();
    return true;
}

} // namespace platform::ui
