#include "platform/ui/gfx/CairoContext.h"

#include "platform/ui/TextLayout.h"
#include "platform/ui/WUImage.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>

namespace platform::gfx {

namespace {

// A box in device pixels.
struct DeviceBox {
    double x0, y0, x1, y1;
    bool meets(const DeviceBox& o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
};

// The whole device pixels a user-space box covers, widened by `margin` points and a pixel.
DeviceBox deviceBoxOf(cairo_t* cr, double x0, double y0, double x1, double y1, double margin) {
    double xs[4] = {x0 - margin, x1 + margin, x0 - margin, x1 + margin};
    double ys[4] = {y0 - margin, y0 - margin, y1 + margin, y1 + margin};
    for (int i = 0; i < 4; ++i)
        cairo_user_to_device(cr, &xs[i], &ys[i]);
    return {std::floor(*std::min_element(xs, xs + 4)) - 1,
            std::floor(*std::min_element(ys, ys + 4)) - 1,
            std::ceil(*std::max_element(xs, xs + 4)) + 1,
            std::ceil(*std::max_element(ys, ys + 4)) + 1};
}

DeviceBox deviceClip(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    DeviceBox clip{};
    cairo_clip_extents(cr, &clip.x0, &clip.y0, &clip.x1, &clip.y1);
    cairo_set_matrix(cr, &m);
    return clip;
}

// Whether anything the current path could paint lands inside the clip; `reach` is how far
// past the path's points the paint may go (half a stroke's width and its joins).
bool pathMeetsClip(cairo_t* cr, double reach) {
    double x0, y0, x1, y1;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    return deviceBoxOf(cr, x0, y0, x1, y1, reach).meets(deviceClip(cr));
}

// Glyphs drawn at the surface's scale may reach a little past the ink pango measured.
constexpr double kInkMargin = 2;

DeviceBox inkBox(cairo_t* cr, const ui::Rect& ink) {
    return deviceBoxOf(cr, ink.minX(), ink.minY(), ink.maxX(), ink.maxY(), kInkMargin);
}

// Clips to the whole device pixels a layout's glyphs can touch, so a group holding them is no
// bigger than the text.
void clipToBox(cairo_t* cr, const DeviceBox& box) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
}

void currentMatrix(cairo_t* cr, double (&m)[6]) {
    cairo_matrix_t c;
    cairo_get_matrix(cr, &c);
    const double values[6] = {c.xx, c.yx, c.xy, c.yy, c.x0, c.y0};
    std::copy(values, values + 6, m);
}

void setMatrix(cairo_t* cr, const double (&m)[6]) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m[0], m[1], m[2], m[3], m[4], m[5]);
    cairo_set_matrix(cr, &c);
}

// The device box of a rectangle under a matrix.
DeviceBox transformedBox(const ui::Rect& r, const double (&m)[6]) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m[0], m[1], m[2], m[3], m[4], m[5]);
    double xs[4] = {r.minX(), r.maxX(), r.minX(), r.maxX()};
    double ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
    for (int i = 0; i < 4; ++i)
        cairo_matrix_transform_point(&c, &xs[i], &ys[i]);
    return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
            *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)};
}

bool contains(const DeviceBox& outer, const DeviceBox& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}

// Whether the clip keeps every pixel of `box` whole: a clip made of pixel rectangles, one of
// which holds the box.
bool clipKeepsWhole(cairo_t* cr, const DeviceBox& box) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    bool kept = false;
    if (list->status == CAIRO_STATUS_SUCCESS)
        for (int i = 0; i < list->num_rectangles && !kept; ++i) {
            const cairo_rectangle_t& r = list->rectangles[i];
            kept = contains({r.x, r.y, r.x + r.width, r.y + r.height}, box);
        }
    cairo_rectangle_list_destroy(list);
    return kept;
}

} // namespace

CairoContext::CairoContext(ui::Size size, double scale)
    : size_(size), scale_(scale > 0 ? scale : 1) {
    const int w = std::max(1, static_cast<int>(std::ceil(size.width * scale_)));
    const int h = std::max(1, static_cast<int>(std::ceil(size.height * scale_)));
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale_, scale_);
}

CairoContext::~CairoContext() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

std::shared_ptr<ui::WUImage> CairoContext::image() const {
    drawHeldFill();
    cairo_surface_flush(surface_);
    const int w = cairo_image_surface_get_width(surface_);
    const int h = cairo_image_surface_get_height(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    auto image = std::make_shared<ui::WUImage>(w, h, scale_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    for (int y = 0; y < h; ++y)
        std::memcpy(image->pixels() + static_cast<size_t>(y) * w,
                    data + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
    return image;
}

bool CairoContext::writePNG(const std::string& path) const {
    drawHeldFill();
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void CairoContext::save() {
    cairo_save(cr_);
    states_.push_back(state());
    state().firstClip = 0;
}

void CairoContext::restore() {
    if (states_.size() == 1)
        return;
    // Popping a clip the held fill was drawn under: draw it while it is still there.
    if (held_ && state().firstClip != 0 && state().firstClip <= held_->clipsBefore)
        drawHeldFill();
    cairo_restore(cr_);
    states_.pop_back();
}

void CairoContext::concatTransform(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

void CairoContext::setAlpha(double alpha) {
    state().alpha = std::clamp(alpha, 0.0, 1.0);
}

void CairoContext::setBlendMode(BlendMode mode) {
    cairo_set_operator(cr_, mode == BlendMode::Copy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

void CairoContext::setLineWidth(double w) {
    cairo_set_line_width(cr_, w);
}

void CairoContext::setLineCap(LineCap cap) {
    const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND,
                                     CAIRO_LINE_CAP_SQUARE};
    cairo_set_line_cap(cr_, caps[static_cast<int>(cap)]);
}

void CairoContext::moveTo(Point p) {
    startPathOp();
    cairo_move_to(cr_, p.x, p.y);
}
void CairoContext::lineTo(Point p) {
    startPathOp();
    cairo_line_to(cr_, p.x, p.y);
}

void CairoContext::addArc(Point c, double radius, double start, double end) {
    startPathOp();
    cairo_arc(cr_, c.x, c.y, radius, start, end);
}

void CairoContext::addRect(const Rect& r) {
    if (pathEmpty_) {
        pathEmpty_ = false;
        pathIsRect_ = true;
        pathRect_ = r;
        currentMatrix(cr_, pathMatrix_);
    } else {
        startPathOp();
    }
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void CairoContext::addRoundedRect(const Rect& r, double radius) {
    radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
    if (radius == 0) {
        addRect(r);
        return;
    }
    const double pi = M_PI;
    startPathOp();
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, r.maxX() - radius, r.minY() + radius, radius, -pi / 2, 0);
    cairo_arc(cr_, r.maxX() - radius, r.maxY() - radius, radius, 0, pi / 2);
    cairo_arc(cr_, r.minX() + radius, r.maxY() - radius, radius, pi / 2, pi);
    cairo_arc(cr_, r.minX() + radius, r.minY() + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr_);
}

void CairoContext::addEllipse(const Rect& r) {
    if (r.size.width <= 0 || r.size.height <= 0)
        return;
    startPathOp();
    cairo_save(cr_);
    cairo_translate(cr_, r.midX(), r.midY());
    cairo_scale(cr_, r.size.width / 2, r.size.height / 2);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
}

void CairoContext::closePath() {
    startPathOp();
    cairo_close_path(cr_);
}

void CairoContext::setSource(const WUColor& c) {
    cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * state().alpha);
}

// Paths wholly outside the clip (a page scrolled out of view) are dropped before cairo
// tessellates them.
void CairoContext::fillPath() {
    if (!pathMeetsClip(cr_, 0)) {
        endPath();
        return;
    }
    if (holdsAsCover()) {
        if (pathInsideHeldFill()) {
            endPath();
            return;
        }
        if (held_ && heldFillCovered())
            held_.reset();
        drawHeldFill();
        HeldFill fill{pathRect_, {}, state().fill, clips_};
        std::copy(pathMatrix_, pathMatrix_ + 6, fill.matrix);
        held_ = fill;
        endPath();
        return;
    }
    drawHeldFill();
    setSource(state().fill);
    cairo_fill(cr_);
    endPath();
}

void CairoContext::strokePath() {
    const double reach =
        cairo_get_line_width(cr_) / 2 * std::max(1.0, cairo_get_miter_limit(cr_)) + 1;
    if (!pathMeetsClip(cr_, reach)) {
        endPath();
        return;
    }
    drawHeldFill();
    setSource(state().stroke);
    cairo_stroke(cr_);
    endPath();
}

void CairoContext::startPathOp() {
    drawHeldFill();
    pathEmpty_ = false;
    pathIsRect_ = false;
}

void CairoContext::endPath() {
    cairo_new_path(cr_);
    pathEmpty_ = true;
    pathIsRect_ = false;
}

// An opaque colour over a rectangle the matrix keeps square to the pixels.
bool CairoContext::holdsAsCover() const {
    if (!pathIsRect_ || states_.back().fill.alpha * states_.back().alpha != 1 ||
        cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER)
        return false;
    double m[6];
    currentMatrix(cr_, m);
    return std::equal(m, m + 6, pathMatrix_) && m[1] == 0 && m[2] == 0;
}

CairoContext::DeviceBoxOfHeld CairoContext::heldTouched() const {
    const DeviceBox held = transformedBox(held_->rect, held_->matrix);
    return {std::floor(held.x0), std::floor(held.y0), std::ceil(held.x1), std::ceil(held.y1)};
}

// Whether the path is a rectangle square to the pixels holding every pixel the held fill
// touches: filled, it paints them all; clipped to, it cuts none of them.
bool CairoContext::pathKeepsHeldWhole() const {
    if (!held_ || !pathIsRect_)
        return false;
    double m[6];
    currentMatrix(cr_, m);
    if (!std::equal(m, m + 6, pathMatrix_) || m[1] != 0 || m[2] != 0)
        return false;
    const DeviceBoxOfHeld t = heldTouched();
    return contains(transformedBox(pathRect_, pathMatrix_), {t.x0, t.y0, t.x1, t.y1});
}

// Whether the rectangle about to be filled paints every pixel the held fill touches, whole.
bool CairoContext::heldFillCovered() const {
    const DeviceBoxOfHeld t = heldTouched();
    return pathKeepsHeldWhole() && clipKeepsWhole(cr_, {t.x0, t.y0, t.x1, t.y1});
}

// Whether the rectangle about to be filled, in the held fill's colour, touches only pixels
// the held fill paints whole, and the clip keeps them whole: filling it changes none of them
// (a table's background under its view's, a row's under the table's). The clip lies within
// the held fill's own: popping one it was drawn under draws it.
bool CairoContext::pathInsideHeldFill() const {
    if (!held_ || !(states_.back().fill == held_->color))
        return false;
    const DeviceBox held = transformedBox(held_->rect, held_->matrix);
    const DeviceBox whole{std::ceil(held.x0), std::ceil(held.y0), std::floor(held.x1),
                          std::floor(held.y1)};
    const DeviceBox path = transformedBox(pathRect_, pathMatrix_);
    const DeviceBox touched{std::floor(path.x0), std::floor(path.y0), std::ceil(path.x1),
                            std::ceil(path.y1)};
    return contains(whole, touched) && clipKeepsWhole(cr_, touched);
}

// Draws the held fill as it was asked for; the path, empty or the one rectangle just added,
// is set aside and added again.
void CairoContext::drawHeldFill() const {
    if (!held_)
        return;
    const HeldFill fill = *held_;
    held_.reset();
    cairo_new_path(cr_);
    cairo_save(cr_);
    setMatrix(cr_, fill.matrix);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr_, fill.color.red, fill.color.green, fill.color.blue, 1);
    cairo_rectangle(cr_, fill.rect.origin.x, fill.rect.origin.y, fill.rect.size.width,
                    fill.rect.size.height);
    cairo_fill(cr_);
    if (pathIsRect_) {
        setMatrix(cr_, pathMatrix_);
        cairo_rectangle(cr_, pathRect_.origin.x, pathRect_.origin.y, pathRect_.size.width,
                        pathRect_.size.height);
    }
    cairo_restore(cr_);
}

void CairoContext::setLineDash(const std::vector<double>& dashes, double phase) {
    cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), phase);
}

void CairoContext::setGradientSource(Point start, Point end, const WUColor& from,
                                     const WUColor& to) {
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    const double a = state().alpha;
    cairo_pattern_add_color_stop_rgba(p, 0, from.red, from.green, from.blue, from.alpha * a);
    cairo_pattern_add_color_stop_rgba(p, 1, to.red, to.green, to.blue, to.alpha * a);
    cairo_set_source(cr_, p);
    cairo_pattern_destroy(p);
}

void CairoContext::fillPathWithLinearGradient(Point start, Point end, const WUColor& from,
                                              const WUColor& to) {
    drawHeldFill();
    setGradientSource(start, end, from, to);
    cairo_fill(cr_);
    endPath();
}

void CairoContext::strokePathWithLinearGradient(Point start, Point end, const WUColor& from,
                                                const WUColor& to) {
    drawHeldFill();
    setGradientSource(start, end, from, to);
    cairo_stroke(cr_);
    endPath();
}

void CairoContext::clipPath() {
    if (!pathKeepsHeldWhole())
        drawHeldFill();
    if (state().firstClip == 0)
        state().firstClip = clips_ + 1;
    ++clips_;
    cairo_clip(cr_);
    endPath();
}

void CairoContext::drawImage(const ui::WUImage& image, const Rect& r) {
    if (image.pixelWidth() == 0 || image.pixelHeight() == 0)
        return;
    drawHeldFill();
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels())),
        CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4);
    cairo_save(cr_);
    cairo_translate(cr_, r.origin.x, r.origin.y);
    cairo_scale(cr_, r.size.width / image.pixelWidth(), r.size.height / image.pixelHeight());
    if (image.renderingMode() == ui::WUImageRenderingMode::AlwaysTemplate) {
        setSource(state().fill);
        cairo_mask_surface(cr_, s, 0, 0);
    } else {
        cairo_set_source_surface(cr_, s, 0, 0);
        cairo_paint_with_alpha(cr_, state().alpha);
    }
    cairo_restore(cr_);
    cairo_surface_destroy(s);
}

void CairoContext::drawText(const TextRun& run) {
    drawTextLayout(run, ui::TextLayout(run));
}

void CairoContext::drawTextLayout(const TextRun& run, const ui::TextLayout& layout) {
    const ui::Rect ink = layout.inkRect();
    const DeviceBox box =
        inkBox(cr_, ui::makeRect(run.origin.x + ink.minX(), run.origin.y + ink.minY(),
                                 ink.size.width, ink.size.height));
    if (!box.meets(deviceClip(cr_)))
        return; // out of view: pango would shape and place glyphs nobody sees
    drawHeldFill();
    cairo_save(cr_);
    const double alpha = state().alpha;
    // Spans carry colours of their own: fade them all together.
    const bool group = alpha < 1 && !run.spans.empty();
    if (group) {
        // Outside the glyphs the group is clear, which painting over leaves as it was.
        if (cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER)
            clipToBox(cr_, box);
        cairo_push_group(cr_);
    }
    cairo_set_source_rgba(cr_, run.color.red, run.color.green, run.color.blue,
                          run.color.alpha * (group ? 1 : alpha));
    layout.draw(cr_, run.origin);
    if (group) {
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, alpha);
    }
    cairo_restore(cr_);
}

} // namespace platform::gfx
