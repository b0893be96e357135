#pragma once

#include "platform/ui/gfx/Context.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::gfx {

// Draws into an ARGB bitmap of size x scale pixels; coordinates are in points.
class CairoContext final : public Context {
public:
    CairoContext(ui::Size size, double scale);
    ~CairoContext() override;
    CairoContext(const CairoContext&) = delete;
    CairoContext& operator=(const CairoContext&) = delete;

    std::shared_ptr<ui::WUImage> image() const;
    bool writePNG(const std::string& path) const;

    void save() override;
    void restore() override;
    void concatTransform(const AffineTransform& t) override;
    void setAlpha(double alpha) override;
    void setBlendMode(BlendMode mode) override;
    void setFillColor(const WUColor& c) override { state().fill = c; }
    void setStrokeColor(const WUColor& c) override { state().stroke = c; }
    void setLineWidth(double w) override;
    void setLineCap(LineCap cap) override;
    void setLineDash(const std::vector<double>& dashes, double phase) override;
    void moveTo(Point p) override;
    void lineTo(Point p) override;
    void addArc(Point center, double radius, double start, double end) override;
    void addRect(const Rect& r) override;
    void addRoundedRect(const Rect& r, double radius) override;
    void addEllipse(const Rect& r) override;
    void closePath() override;
    void fillPath() override;
    void strokePath() override;
    void clipPath() override;
    void fillPathWithLinearGradient(Point start, Point end, const WUColor& from,
                                    const WUColor& to) override;
    void strokePathWithLinearGradient(Point start, Point end, const WUColor& from,
                                      const WUColor& to) override;
    void drawImage(const ui::WUImage& image, const Rect& r) override;
    void drawText(const TextRun& run) override;
    void drawTextLayout(const TextRun& run, const ui::TextLayout& layout) override;

private:
    struct State {
        WUColor fill = WUColor::black();
        WUColor stroke = WUColor::black();
        double alpha = 1;
        unsigned long firstClip = 0; // the first clip made at this level, by number
    };
    State& state() { return states_.back(); }
    void setSource(const WUColor& c);
    void setGradientSource(Point start, Point end, const WUColor& from, const WUColor& to);

    struct DeviceBoxOfHeld {
        double x0, y0, x1, y1;
    };
    // An opaque rectangle fill held back until the next drawing, which drops it if that is an
    // opaque rectangle covering every pixel it would touch (a background under a background).
    struct HeldFill {
        Rect rect;
        double matrix[6];
        WUColor color;
        unsigned long clipsBefore; // the clips made before it was held
    };
    void drawHeldFill() const;
    DeviceBoxOfHeld heldTouched() const;
    bool pathKeepsHeldWhole() const;
    bool heldFillCovered() const;
    bool pathInsideHeldFill() const;
    bool holdsAsCover() const;
    void startPathOp();
    void endPath();

    // The path is one rectangle added on an empty path, under this matrix.
    bool pathEmpty_ = true;
    bool pathIsRect_ = false;
    Rect pathRect_;
    double pathMatrix_[6] = {};
    mutable std::optional<HeldFill> held_;
    unsigned long clips_ = 0;

    ui::Size size_;
    double scale_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::vector<State> states_{State{}};
};

} // namespace platform::gfx
