/*
 * Turns each drawing call into an op, a name with its numbers and sometimes a text, and appends it
 * to one list through record(), so the list holds the calls in the order they came. opsNamed()
 * reads that list back by name.
 */
#include "platform/ui/gfx/RecordingContext.h"

#include "platform/ui/WUImage.h"

namespace platform::gfx {

std::vector<RecordingContext::Op> RecordingContext::opsNamed(const std::string& name) const {
    // Matches are copied out, so the result stays valid after clear() or more drawing.
    std::vector<Op> out;
    for (const Op& op : ops_)
        if (op.name == name)
            out.push_back(op);
    return out;
}

void RecordingContext::record(std::string name, std::vector<double> args, std::string text) {
    ops_.push_back({std::move(name), std::move(args), std::move(text)});
}

void RecordingContext::concatTransform(const AffineTransform& t) {
    record("transform", {t.a, t.b, t.c, t.d, t.tx, t.ty});
}

void RecordingContext::setLineDash(const std::vector<double>& dashes, double phase) {
    // The phase goes first, so dashes {4, 2} with phase 1 give {1, 4, 2}, and a solid line gives
    // the phase alone.
    std::vector<double> args{phase};
    args.insert(args.end(), dashes.begin(), dashes.end());
    record("lineDash", std::move(args));
}

void RecordingContext::setFillColor(const WUColor& c) {
    record("fillColor", {c.red, c.green, c.blue, c.alpha});
}

void RecordingContext::setStrokeColor(const WUColor& c) {
    record("strokeColor", {c.red, c.green, c.blue, c.alpha});
}

void RecordingContext::addRoundedRect(const Rect& r, double radius) {
    auto args = rectArgs(r);
    args.push_back(radius);
    record("roundedRect", std::move(args));
}

void RecordingContext::drawImage(const ui::WUImage& image, const Rect& r) {
    auto args = rectArgs(r);
    // The image is known by its name and pixel size; its pixels are not kept.
    args.push_back(static_cast<double>(image.pixelWidth()));
    args.push_back(static_cast<double>(image.pixelHeight()));
    record("image", std::move(args), image.name());
}

void RecordingContext::drawText(const TextRun& run) {
    // Font, colour and spans are left out, so runs differing only in those give equal ops.
    record("text", {run.origin.x, run.origin.y, run.width}, run.text);
}

} // namespace platform::gfx
