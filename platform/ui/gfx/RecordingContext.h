/*
 * A drawing context that paints nothing and instead keeps a list of the calls made on it. The
 * overrides reduce their arguments to plain numbers, with shared helpers fixing the order for
 * rectangles and gradients, and hand them to record(). Callers draw, then read the list whole or
 * by name, and clear it before the next drawing. No graphics state is tracked: a restore is just
 * one more entry and undoes nothing recorded before it.
 */
#pragma once

#include "platform/ui/gfx/Context.h"

#include <string>
#include <vector>

namespace platform::gfx {

// Keeps every call with its exact arguments, so tests can check what was drawn.
class RecordingContext final : public Context {
public:
    // Equality compares the numbers exactly, with no tolerance, so expected values must come from
    // the same arithmetic as the drawing.
    struct Op {
        std::string name;
        std::vector<double> args;
        std::string text;
        bool operator==(const Op&) const = default;
    };

    // Refers to the live list: later drawing adds to it and clear() empties it. Copy it to compare
    // two drawings.
    const std::vector<Op>& ops() const { return ops_; }
    // The ops named `name`, in order.
    std::vector<Op> opsNamed(const std::string& name) const;
    void clear() { ops_.clear(); }

    void save() override { record("save", {}); }
    void restore() override { record("restore", {}); }
    void concatTransform(const AffineTransform& t) override;
    void setAlpha(double alpha) override { record("alpha", {alpha}); }
    void setBlendMode(BlendMode mode) override {
        // Enums are stored by their number, so Copy is recorded as 17.
        record("blend", {static_cast<double>(static_cast<int>(mode))});
    }
    void setFillColor(const WUColor& c) override;
    void setStrokeColor(const WUColor& c) override;
    void setLineWidth(double w) override { record("lineWidth", {w}); }
    void setLineCap(LineCap cap) override {
        record("lineCap", {static_cast<double>(static_cast<int>(cap))});
    }
    void setLineDash(const std::vector<double>& dashes, double phase) override;
    void moveTo(Point p) override { record("moveTo", {p.x, p.y}); }
    void lineTo(Point p) override { record("lineTo", {p.x, p.y}); }
    void addArc(Point c, double radius, double start, double end) override {
        record("arc", {c.x, c.y, radius, start, end});
    }
    // The base class's fillRect() comes through here and fillPath(), so it shows up as "rect"
    // followed by "fill".
    void addRect(const Rect& r) override { record("rect", rectArgs(r)); }
    void addRoundedRect(const Rect& r, double radius) override;
    void addEllipse(const Rect& r) override { record("ellipse", rectArgs(r)); }
    void closePath() override { record("close", {}); }
    void fillPath() override { record("fill", {}); }
    void strokePath() override { record("stroke", {}); }
    void clipPath() override { record("clip", {}); }
    // Args: start x, y, end x, y, then both colours' components.
    void fillPathWithLinearGradient(Point start, Point end, const WUColor& from,
                                    const WUColor& to) override {
        record("fillGradient", gradientArgs(start, end, from, to));
    }
    void strokePathWithLinearGradient(Point start, Point end, const WUColor& from,
                                      const WUColor& to) override {
        record("strokeGradient", gradientArgs(start, end, from, to));
    }
    void drawImage(const ui::WUImage& image, const Rect& r) override;
    void drawText(const TextRun& run) override;

private:
    // Order is x, y, width, height; callers with more to say append after these four, so a rounded
    // rect's radius is at index 4.
    static std::vector<double> rectArgs(const Rect& r) {
        return {r.origin.x, r.origin.y, r.size.width, r.size.height};
    }
    static std::vector<double> gradientArgs(Point start, Point end, const WUColor& from,
                                            const WUColor& to) {
        // Twelve numbers: the points at 0 to 3, `from` at 4 to 7 and `to` at 8 to 11, each colour
        // as red, green, blue, alpha.
        return {start.x,   start.y,    end.x,  end.y,    from.red, from.green,
                from.blue, from.alpha, to.red, to.green, to.blue,  to.alpha};
    }
    void record(std::string name, std::vector<double> args, std::string text = {});

    std::vector<Op> ops_;
};

} // namespace platform::gfx
