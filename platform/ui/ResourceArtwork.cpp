/*
 * Draws the named images in code. The kArtwork table ties each name to a compact size and a
 * drawing function, and names(), sizeForVariant() and draw() all work from that table. The drawing
 * functions place their shapes by fractions of the size they are given, with y growing downwards,
 * so one function serves every size.
 */
#include "platform/ui/ResourceArtwork.h"

#include "platform/ui/WUScreen.h"

#include <algorithm>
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
    // The first point starts the path and each later one extends it.
    bool first = true;
    for (Point p : unitPoints) {
        const Point at{p.x * s.width, p.y * s.height};
        first ? c.moveTo(at) : c.lineTo(at);
        first = false;
    }
    c.strokePath();
}

void plus(Context& c, Size s) {
    // Round caps reach half the line width past each end: in a 22 point box the bar runs from 3.3
    // to 18.7 with a width of 3.08, so its ink spans 1.76 to 20.24.
    const double w = s.width * 0.14;
    strokeLines(c, s, {{0.15, 0.5}, {0.85, 0.5}}, w);
    strokeLines(c, s, {{0.5, 0.15}, {0.5, 0.85}}, w);
}

void minus(Context& c, Size s) {
    // The same bar as the horizontal one in plus(), so the two glyphs match when shown as a pair.
    strokeLines(c, s, {{0.15, 0.5}, {0.85, 0.5}}, s.width * 0.14);
}

void list(Context& c, Size s) {
    c.setFillColor(WUColor::white());
    // Each row is a dot centred on y and a line beside it. In a square box the dot ends at 0.22
    // and the line's round cap begins at 0.305, which leaves a gap between them.
    for (double y : {0.25, 0.5, 0.75}) {
        c.addEllipse(
            makeRect(s.width * 0.1, s.height * (y - 0.06), s.width * 0.12, s.height * 0.12));
        // Filled before strokeLines() begins a path of its own.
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
    // A solid band over the top quarter of the page: in a 26 point box the page starts at 3.9 and
    // is 19.5 high, so the band ends at 8.775.
    c.fillRect(makeRect(page.minX(), page.minY(), page.size.width, page.size.height * 0.25));
    // Two rows of three day marks. Columns start at 0.24, 0.44 and 0.64 of the width and rows at
    // 0.5 and 0.68 of the height, so the last mark ends at 0.76 by 0.78, inside the page's far
    // corner at 0.9 by 0.9.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            c.fillRect(makeRect(s.width * (0.24 + 0.2 * col), s.height * (0.5 + 0.18 * row),
                                s.width * 0.12, s.height * 0.1));
}

void goal(Context& c, Size s) {
    c.setStrokeColor(WUColor::white());
    c.setLineWidth(s.width * 0.08);
    const Point centre{s.width / 2, s.height / 2};
    // With a stroke of 0.08 the outer ring covers radii 0.36 to 0.44 and the inner one 0.18 to
    // 0.26, clear of each other and of the centre dot of radius 0.06. Radii follow the width
    // alone, so the box should be square.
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
    // `x` is the tip in unit coordinates, and the arms start 0.3 to its left.
    strokeLines(c, s, {{x - 0.3, 0.2}, {x, 0.5}, {x - 0.3, 0.8}}, s.width * 0.16);
}

void arrowMove(Context& c, Size s) {
    chevron(c, s, 0.7);
}

void arrowExercise(Context& c, Size s) {
    // The tips are 0.3 apart, so the second chevron's arms begin at 0.55, level with the first
    // one's tip.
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
    // Between pi and 2 pi the sine is negative, which is upwards here, so this is the upper half
    // of the disc. Its top is at 0.85 - 0.35 = 0.5 of the height, below the arrow's lowest point
    // at 0.35.
    c.addArc({s.width / 2, s.height * 0.85}, s.height * 0.35, kPi, 2 * kPi);
    c.closePath();
    c.fillPath();
    strokeLines(c, s, {{0.05, 0.9}, {0.95, 0.9}}, s.height * 0.08);
    // Exchanging tip and tail turns the arrow over. The wings lie 0.1 from the tip on the tail's
    // side: at 0.15 for a tip at 0.05, at 0.25 for a tip at 0.35.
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

// Coarse outlines of our own, as (longitude, latitude) corners in degrees, west to east.
struct Coast {
    // An initializer_list does not own its elements. The corners last because kCoasts is a static
    // table initialized in place; a Coast filled from a temporary list would be left pointing at
    // nothing.
    std::initializer_list<Point> corners;
};

// worldMap() closes each outline, so the first corner is not repeated at the end. Corners are
// joined by straight lines on the flat map, so an outline must not cross the 180 degree meridian:
// Asia stops at 180, and Antarctica runs from -180 to 180 with corners at -84 to close its band.
const Coast kCoasts[] = {
    // North America and Central America
    {{{-168, 66}, {-156, 71}, {-125, 70}, {-95, 72},  {-80, 68},  {-62, 60},  {-55, 50},
      {-66, 44},  {-76, 35},  {-81, 25},  {-90, 29},  {-97, 26},  {-97, 19},  {-88, 15},
      {-78, 8},   {-83, 8},   {-92, 14},  {-105, 20}, {-112, 29}, {-118, 34}, {-124, 40},
      {-125, 49}, {-135, 57}, {-152, 58}, {-165, 54}, {-163, 60}}},
    // Greenland
    {{{-55, 82}, {-30, 83}, {-20, 76}, {-22, 70}, {-43, 60}, {-52, 64}, {-58, 76}}},
    // South America
    {{{-80, 9},
      {-72, 12},
      {-60, 10},
      {-50, 0},
      {-35, -6},
      {-39, -15},
      {-48, -26},
      {-58, -38},
      {-65, -42},
      {-68, -55},
      {-75, -50},
      {-73, -37},
      {-71, -18},
      {-81, -5}}},
    // Europe
    {{{-10, 36},
      {-9, 43},
      {-2, 44},
      {-5, 48},
      {2, 51},
      {8, 54},
      {10, 58},
      {5, 62},
      {15, 69},
      {28, 71},
      {40, 68},
      {45, 55},
      {40, 47},
      {29, 41},
      {22, 37},
      {15, 40},
      {8, 44},
      {3, 43},
      {-5, 36}}},
    // Great Britain and Ireland
    {{{-6, 50}, {2, 51}, {0, 54}, {-3, 59}, {-8, 57}, {-10, 52}}},
    // Africa
    {{{-17, 21},
      {-10, 30},
      {-6, 36},
      {10, 37},
      {20, 32},
      {32, 31},
      {35, 28},
      {43, 12},
      {51, 12},
      {42, -2},
      {40, -15},
      {35, -24},
      {27, -34},
      {18, -34},
      {12, -17},
      {9, -1},
      {8, 4},
      {-8, 4},
      {-17, 14}}},
    // Madagascar
    {{{44, -17}, {49, -12}, {50, -16}, {47, -25}, {44, -24}}},
    // Asia
    {{{29, 41},  {36, 36},  {35, 28},  {43, 13},  {52, 16},  {58, 22},  {57, 26},  {67, 24},
      {73, 20},  {77, 8},   {80, 13},  {88, 22},  {94, 17},  {98, 8},   {104, 1},  {105, 10},
      {109, 13}, {108, 21}, {117, 24}, {122, 31}, {120, 38}, {126, 40}, {129, 35}, {130, 42},
      {141, 47}, {138, 55}, {156, 58}, {163, 62}, {180, 65}, {180, 70}, {140, 73}, {110, 77},
      {80, 73},  {68, 70},  {55, 69},  {45, 68},  {40, 66},  {40, 47}}},
    // Japan
    {{{130, 31}, {135, 34}, {140, 35}, {142, 40}, {145, 44}, {141, 45}, {139, 38}, {132, 35}}},
    // The islands between Asia and Australia
    {{{95, 5},
      {106, -6},
      {115, -8},
      {120, -9},
      {125, -8},
      {141, -3},
      {150, -10},
      {141, -9},
      {131, -1},
      {119, 5},
      {109, 2},
      {103, -2}}},
    // Australia
    {{{114, -22},
      {122, -18},
      {130, -12},
      {137, -12},
      {142, -11},
      {146, -19},
      {153, -26},
      {150, -37},
      {141, -38},
      {132, -32},
      {124, -33},
      {115, -34}}},
    // New Zealand
    {{{172, -34}, {178, -38}, {174, -42}, {167, -46}, {171, -41}}},
    // Antarctica
    {{{-180, -84},
      {-180, -78},
      {-150, -76},
      {-100, -73},
      {-60, -63},
      {-57, -68},
      {-30, -77},
      {0, -70},
      {40, -69},
      {80, -67},
      {120, -66},
      {165, -70},
      {180, -78},
      {180, -84}}},
};

Point onMap(Point lonLat, Size s) {
    // Latitude is subtracted because north is at the top, where y is 0. On a 136 by 68 map (0, 0)
    // lands on (68, 34), and longitude -90, latitude 45 on (34, 17).
    return {(lonLat.x + 180) / 360 * s.width, (90 - lonLat.y) / 180 * s.height};
}

// Equirectangular (2:1): sea, a graticule every 30 degrees, and the coasts above.
void worldMap(Context& c, Size s) {
    c.setFillColor(WUColor::rgb(16, 40, 72));
    c.fillRect(makeRect(0, 0, s.width, s.height));
    c.setStrokeColor(WUColor::rgb(40, 72, 108));
    // At a width of 136 the quotient is 0.25, so the floor of 0.5 applies; the lines thicken only
    // once the map is wider than 272.
    c.setLineWidth(std::max(0.5, s.width / 544));
    // The map's own edges get no line: this gives 11 meridians, and the loop below 5 parallels,
    // all stroked as one path.
    for (int lon = -150; lon <= 150; lon += 30) {
        c.moveTo(onMap({double(lon), 90}, s));
        c.lineTo(onMap({double(lon), -90}, s));
    }
    for (int lat = -60; lat <= 60; lat += 30) {
        c.moveTo(onMap({-180, double(lat)}, s));
        c.lineTo(onMap({180, double(lat)}, s));
    }
    c.strokePath();
    c.setFillColor(WUColor::rgb(70, 120, 70));
    // Painted after the grid, so land covers it. Each outline is filled by itself, so where two
    // overlap they cannot cancel each other out.
    for (const Coast& coast : kCoasts) {
        bool first = true;
        for (Point corner : coast.corners) {
            first ? c.moveTo(onMap(corner, s)) : c.lineTo(onMap(corner, s));
            first = false;
        }
        c.closePath();
        c.fillPath();
    }
}

struct Artwork {
    const char* name;
    Size compactSize; // points on the compact screen; the large one scales it by its width
    void (*draw)(Context&, Size);
};

// A new image needs just a row here. Names must differ, as find() returns the first match, and
// names() lists them in this order.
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
    {"WorldMap", {136, 68}, worldMap}, // as wide as the screen
};

// The match is exact, case included. The pointer leads into the static table, so it stays valid
// and nobody frees it.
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
    // The width ratio scales both sides, which keeps the proportions up to rounding. With screens
    // 136 and, say, 156 wide, a 22 point glyph becomes 25.2, rounded to 25, and the 136 by 68 map
    // becomes 156 by 78.
    const double k = WUScreen::sizeForVariant(variant).width / WUScreen::sizeForVariant(0).width;
    return Size{std::round(a->compactSize.width * k), std::round(a->compactSize.height * k)};
}

bool ResourceArtwork::draw(const std::string& name, platform::gfx::Context& context, Size size) {
    const Artwork* a = find(name);
    if (!a)
        return false;
    // Keeps the colours, line width and cap that the drawing function sets from reaching the
    // caller's later drawing.
    context.save();
    a->draw(context, size);
    context.restore();
    return true;
}

} // namespace platform::ui
