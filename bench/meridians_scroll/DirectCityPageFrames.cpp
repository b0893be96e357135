/*
 * Draws a vertically paged city view with cairo and Pango: a map with its night side and city
 * dots, and below it the labels of each page in view. The night side is rendered once to a surface
 * by drawNightSide, which has to run before draw if the shade is to appear. Each draw call takes
 * the scroll offset and the target offset; a new target page starts a glide that fixes start and
 * end values for every page involved. The frame is then interpolated from how far the offset has
 * travelled, so the state between calls is the resting page, the glide's ends and the fades.
 */
#include "bench/meridians_scroll/DirectCityPageFrames.h"

#include "worldclock/ZHLWorldMap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace meridians_bench {

namespace {

// How far behind each kind of label its turning line lies, as drawTilted uses it; a larger depth
// moves the label further at the same angle.
constexpr double kNameDepth = 9.5, kTimeDepth = 22.5, kSunDepth = 9;
constexpr double kNightAlpha = 0.65;
constexpr Rgb kTerminator{0.56, 0.56, 0.58};

// Leaves weights of 0 and 1 as they are, and captionWeights yields no others.
double quartic(double w) {
    return w * w * w * w;
}

// The sun captions' weights for a page's scheme: the times', sun up's and sun down's.
std::array<double, 3> captionWeights(unsigned scheme) {
    // Exactly one weight is 1. Schemes above 2 count as 2, so 5 gives {0, 0, 1}.
    std::array<double, 3> w{};
    w[std::min(scheme, 2u)] = 1;
    return w;
}

} // namespace

DirectCityPageFrames::DirectCityPageFrames(const Scene& scene, PangoContext* pango)
    : scene_(scene), text_(pango), pageHeight_(scene.height - scene.statusBar) {
    // An empty city list falls back to scheme 0. Each fade starts with equal ends, so nothing
    // changes until a glide sets new ones.
    const auto w = captionWeights(scene.cities->empty() ? 0 : scene.cities->front().sunScheme);
    sunCaptions_ = {quartic(w[0]), quartic(w[0])};
    sunUpCaption_ = {quartic(w[1]), quartic(w[1])};
    sunDownCaption_ = {quartic(w[2]), quartic(w[2])};
    // Page 0 counts as fully shown and upright before the first frame, so the first glide fades
    // from there.
    inView_[0] = Shown{{1, 1}, {1, 1}, 0};
}

// The night surface is made by this object and released here.
DirectCityPageFrames::~DirectCityPageFrames() {
    if (night_)
        cairo_surface_destroy(night_);
}

// With no terminator the surface stays null and draw leaves the shade out. The surface is sized in
// device pixels, rounded up so that a fractional map size is not cut off.
void DirectCityPageFrames::drawNightSide(const std::vector<std::pair<double, double>>& terminator,
                                         bool northSummer) {
    if (terminator.empty())
        return;
    night_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                        int(std::ceil(scene_.mapWidth * scene_.scale)),
                                        int(std::ceil(scene_.mapHeight * scene_.scale)));
    cairo_t* cr = cairo_create(night_);
    cairo_scale(cr, scene_.scale, scene_.scale);
    // SOURCE replaces what is below instead of blending, so the terminator line takes its own
    // colour rather than mixing with the shade.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The pole that has its winter is in night.
    const double edge = northSummer ? scene_.mapHeight : 0;
    const auto line = [&] {
        cairo_move_to(cr, terminator.front().first, terminator.front().second);
        for (size_t i = 1; i < terminator.size(); ++i)
            cairo_line_to(cr, terminator[i].first, terminator[i].second);
    };
    // Closes the night area: from the left corner along the terminator to the right corner and
    // back along the edge.
    cairo_move_to(cr, 0, edge);
    for (const auto& [x, y] : terminator)
        cairo_line_to(cr, x, y);
    cairo_line_to(cr, scene_.mapWidth, edge);
    cairo_line_to(cr, 0, edge);
    cairo_set_source_rgba(cr, 0, 0, 0, kNightAlpha);
    cairo_fill(cr);
    // cairo_fill has consumed the path, so the line is traced again, this time without the map's
    // edges.
    line();
    cairo_set_source_rgb(cr, kTerminator.red, kTerminator.green, kTerminator.blue);
    cairo_stroke(cr);
    cairo_destroy(cr);
}

// Every page between where the glide starts and where it rests is placed: the one in view
// fades from what it showed, one new to view shows at once what it ends at.
void DirectCityPageFrames::beginGlide(int to) {
    // A glide from page 0 to page 2 places pages 0, 1 and 2.
    const int from = restingPage_;
    std::map<int, Shown> next;
    for (int page = std::min(from, to); page <= std::max(from, to); ++page) {
        // The page numbers are whole, so this is 0 for the target and -1 or 1 for any other page.
        // The target thus ends at alpha 1 and scale 1, the others at 0 and 0.
        const double easing = std::clamp(double(page - to), -1.0, 1.0);
        Shown shown;
        shown.alpha.to = std::clamp(1.6 - 1.6 * std::fabs(easing), 0.0, 1.0);
        shown.markerScale.to = 1 - std::fabs(easing);
        // The target stands upright. A page before it gets +0.4 pi, about 1.257 radians or 72
        // degrees, and a page after it the opposite. The angle has no start and end values, so it
        // holds for the whole glide.
        shown.angle = double(float(easing * (-M_PI / 2) * 0.8));
        // inView_ still describes the previous glide here. A page found in it starts from the
        // value it was heading for, even if that glide was cut short.
        const auto was = inView_.find(page);
        shown.alpha.from = was != inView_.end() ? was->second.alpha.to : shown.alpha.to;
        shown.markerScale.from =
            was != inView_.end() ? was->second.markerScale.to : shown.markerScale.to;
        next[page] = shown;
    }
    // Replaced only after the loop, which still reads the old entries. Pages outside the new range
    // are dropped.
    inView_ = std::move(next);
    // The captions belong to no page, so they fade from the old target's scheme to the new one's.
    const auto w = captionWeights((*scene_.cities)[size_t(to)].sunScheme);
    sunCaptions_ = {sunCaptions_.to, quartic(w[0])};
    sunUpCaption_ = {sunUpCaption_.to, quartic(w[1])};
    sunDownCaption_ = {sunDownCaption_.to, quartic(w[2])};
    // The glide is measured from the old resting page, not from the offset at which it began.
    glideFrom_ = from * pageHeight_;
    glideTo_ = to * pageHeight_;
    restingPage_ = to;
}

void DirectCityPageFrames::drawMarker(cairo_t* cr, const CityFace& city, double alpha,
                                      double scale) const {
    const double side = scene_.layout.dotSize;
    const auto at = meridians::ZHLWorldMap::project({city.latitude, city.longitude},
                                                    scene_.mapWidth);
    // Snaps to whole device pixels: at scale 2, 10.3 becomes 21 / 2 = 10.5. The clamps then keep
    // the whole dot on the map for cities near its edge.
    const auto round = [&](double v) { return std::round(v * scene_.scale) / scene_.scale; };
    const double x = std::clamp(round(at.x - side / 2), 0.0, scene_.mapWidth - side);
    const double y = std::clamp(round(at.y - side / 2), 0.0, scene_.mapHeight - side);
    const double stroke = scene_.layout.dotStrokeWidth;
    cairo_save(cr);
    // The origin moves to the dot's centre so that scaling grows it from the middle.
    cairo_translate(cr, x + side / 2, y + side / 2);
    cairo_scale(cr, scale, scale);
    // The stroke straddles the circle, so half its width is taken off: a dot of 10 with a stroke
    // of 2 gets radius 4 and still ends at 5.
    const double r = side / 2 - stroke / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, scene_.primary.red, scene_.primary.green, scene_.primary.blue,
                          alpha);
    // Keeps the path, which the white stroke below uses again.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, stroke);
    cairo_set_source_rgba(cr, 1, 1, 1, alpha);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// A label turned about a line `depth` behind it: squashed to the angle's cosine about its
// middle and lifted, as its flattened tilt draws it.
void DirectCityPageFrames::drawTilted(cairo_t* cr, PangoLayout* layout, double x,
                                      double baseline, double depth, double angle, Rgb color,
                                      double alpha) const {
    // The layout's top is the baseline less its last baseline. With a baseline of 100, a last
    // baseline of 15 and a height of 20, the middle is at 95.
    const double middle = baseline - PangoText::lastBaseline(layout) + PangoText::height(layout) / 2;
    cairo_save(cr);
    // At angle 0 nothing moves or shrinks. At 72 degrees the label keeps about 0.31 of its height
    // and shifts by 0.95 of the depth.
    cairo_translate(cr, x, middle - depth * std::sin(angle));
    cairo_scale(cr, 1, std::cos(angle));
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, alpha);
    cairo_move_to(cr, 0, -PangoText::height(layout) / 2);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

// The size is fitted when a page's name is first drawn and kept by page number, which assumes that
// the names and the layout do not change afterwards.
double DirectCityPageFrames::nameSize(int page) {
    const auto found = nameSizes_.find(page);
    if (found != nameSizes_.end())
        return found->second;
    const auto& k = scene_.layout;
    const double size = text_.fittedSize({(*scene_.cities)[size_t(page)].name, {}}, k.labelFontSize,
                                         PANGO_WEIGHT_MEDIUM, scene_.width - 2 * k.sideMargin,
                                         k.labelFontSize * 0.6);
    nameSizes_[page] = size;
    return size;
}

// Slot 0 holds the names, 1 the times, 2 and 3 the sunrise and sunset times.
void DirectCityPageFrames::drawLabel(cairo_t* cr, int slot, int page, const Shown& shown,
                                     double progress) {
    const double alpha = shown.alpha.at(progress);
    const CityFace& city = (*scene_.cities)[size_t(page)];
    // Sun times exist only for scheme 0; for the others a caption takes their place.
    if (alpha <= 0 || (slot >= 2 && city.sunScheme != 0))
        return;
    const auto& k = scene_.layout;
    const double nameBaseline = scene_.mapHeight + k.nameBaseline;
    const double timeBaseline = nameBaseline + k.timeBaseline;
    if (slot < 2) {
        PangoLayout* l =
            slot == 0 ? text_.layout({city.name, {}}, nameSize(page), PANGO_WEIGHT_MEDIUM)
                      : text_.layout(city.time, k.timeFontSize, PANGO_WEIGHT_NORMAL);
        drawTilted(cr, l, k.sideMargin, slot == 0 ? nameBaseline : timeBaseline,
                   slot == 0 ? kNameDepth : kTimeDepth, shown.angle, scene_.primary, alpha);
        // text_.layout hands over a reference, so each layout is released after drawing.
        g_object_unref(l);
        return;
    }
    const std::optional<MarkedText>& sun = slot == 2 ? city.sunrise : city.sunset;
    PangoLayout* l = text_.layout(sun ? *sun : MarkedText{scene_.noSunTime, {}}, k.labelFontSize,
                                  PANGO_WEIGHT_MEDIUM);
    // A time sits in its whole-point width; the dashes are set flush right in theirs.
    const double w = PangoText::width(l);
    const double right = scene_.width - k.sideMargin;
    // With a right edge of 300 and a width of 41.3, a time starts at 258 and the dashes at 258.7.
    drawTilted(cr, l, sun ? right - std::ceil(w) : right - w,
               timeBaseline + k.sunTimeSpacing * (slot - 1), kSunDepth, shown.angle,
               scene_.secondary, alpha);
    g_object_unref(l);
}

void DirectCityPageFrames::drawCaptions(cairo_t* cr, double progress) {
    const auto& k = scene_.layout;
    const double sunrise = scene_.mapHeight + k.sunCaptionBaseline;
    // Sunrise and sunset captions share one fade. The other two start on the same baseline as
    // sunrise and wrap within the side margins; -1 sets no wrapping width.
    const struct {
        const std::string& text;
        double baseline, alpha;
        bool wraps;
    } captions[] = {
        {scene_.sunriseCaption, sunrise, sunCaptions_.at(progress), false},
        {scene_.sunsetCaption, sunrise + k.sunsetCaptionSpacing, sunCaptions_.at(progress), false},
        {scene_.sunUpCaption, sunrise, sunUpCaption_.at(progress), true},
        {scene_.sunDownCaption, sunrise, sunDownCaption_.at(progress), true},
    };
    for (const auto& c : captions) {
        if (c.alpha <= 0)
            continue;
        PangoLayout* l = text_.layout({c.text, {}}, k.labelFontSize, PANGO_WEIGHT_MEDIUM,
                                      c.wraps ? scene_.width - 2 * k.sideMargin : -1);
        PangoText::drawOnBaseline(cr, l, k.sideMargin, c.baseline, scene_.secondary, c.alpha);
        g_object_unref(l);
    }
}

void DirectCityPageFrames::draw(cairo_t* cr, double offset, double target) {
    // The target offset is rounded to the nearest page, so small inaccuracies in it do not start
    // another glide.
    const int to = int(std::lround(target / pageHeight_));
    // gliding_ starts false, so the first frame sets up its pages even when the target is page 0.
    if (!gliding_ || to != restingPage_) {
        gliding_ = true;
        beginGlide(to);
    }
    // With pages 500 high, offset 125 on the way from page 0 to page 1 gives 0.25. A glide that
    // ends where it starts counts as finished, which also avoids dividing by zero.
    const double progress =
        glideTo_ != glideFrom_ ? (offset - glideFrom_) / (glideTo_ - glideFrom_) : 1;
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Painted before the translation and the clip, so the black also covers the status bar's
    // strip.
    cairo_paint(cr);
    cairo_save(cr);
    cairo_translate(cr, 0, scene_.statusBar);
    cairo_save(cr);
    // Limits the map, the shade and the dots to the map's rectangle. The restore after the dots
    // lifts the clip for the labels.
    cairo_rectangle(cr, 0, 0, scene_.mapWidth, scene_.mapHeight);
    cairo_clip(cr);
    const auto paintScaled = [cr](cairo_surface_t* surface, double scale) {
        cairo_save(cr);
        // Surfaces are stored in device pixels: one made at scale 2 is drawn at half size to fit
        // the layout's units.
        cairo_scale(cr, 1 / scale, 1 / scale);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    };
    if (scene_.map)
        paintScaled(scene_.map, scene_.mapScale);
    if (night_)
        paintScaled(night_, scene_.scale);
    // The dots come after the shade, so the night does not darken them.
    for (const auto& [page, shown] : inView_) {
        const double alpha = shown.alpha.at(progress);
        if (alpha > 0)
            drawMarker(cr, (*scene_.cities)[size_t(page)], alpha,
                       shown.markerScale.at(progress));
    }
    cairo_restore(cr);
    // Goes slot by slot, so the names of all the pages are drawn before any times.
    for (int slot = 0; slot < 4; ++slot)
        for (const auto& [page, shown] : inView_)
            drawLabel(cr, slot, page, shown, progress);
    drawCaptions(cr, progress);
    cairo_restore(cr);
}

} // namespace meridians_bench
