/*
 * Keeps a label's recent layouts in order of use, together with the last fitted font, and goes to
 * the process's shared layouts on a miss; one mutex guards both.
 */
#include "platform/ui/TextLayoutCache.h"

#include "platform/ui/SharedTextLayouts.h"

#include <algorithm>

namespace platform::ui {

std::shared_ptr<const TextLayout> TextLayoutCache::layout(const gfx::TextRun& run) {
    const std::lock_guard<std::mutex> hold(lock_);
    return layoutLocked(run);
}

// Needs lock_ held by the caller. setFittedFont comes here and not to layout(), since std::mutex
// is not recursive.
std::shared_ptr<const TextLayout> TextLayoutCache::layoutLocked(const gfx::TextRun& run) {
    const auto found = std::find_if(recent_.begin(), recent_.end(),
                                    [&](const auto& layout) { return layout->laysOut(run); });
    if (found != recent_.end()) {
        // Moves the hit to the front and keeps the order of the rest: A B C with C found becomes C
        // A B.
        std::rotate(recent_.begin(), found, found + 1);
        return recent_.front();
    }
    if (recent_.size() == kCapacity)
        recent_.pop_back();
    recent_.insert(recent_.begin(), SharedTextLayouts::process().layout(run));
    return recent_.front();
}

std::optional<WUFont> TextLayoutCache::fittedFont(const gfx::TextRun& unbounded, double width,
                                                  double floor) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (fit_ && fit_->width == width && fit_->floor == floor && fit_->unbounded->laysOut(unbounded))
        return fit_->font;
    return std::nullopt;
}

void TextLayoutCache::setFittedFont(const gfx::TextRun& unbounded, double width, double floor,
                                    const WUFont& font) {
    const std::lock_guard<std::mutex> hold(lock_);
    // The fit holds its own reference, so its layout stays alive after recent_ drops it.
    fit_ = Fit{layoutLocked(unbounded), width, floor, font};
}

} // namespace platform::ui
