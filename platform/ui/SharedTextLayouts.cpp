/*
 * Caches layouts and drops the least recently used: recent_ keeps them in order of use, and
 * byHash_ finds them by hash. Every list entry has one index entry, and lock_ guards both. The
 * index can hold list iterators because splicing leaves them valid.
 */
#include "platform/ui/SharedTextLayouts.h"

namespace platform::ui {

SharedTextLayouts& SharedTextLayouts::process() {
    // Left alive at exit: labels of other threads may still hold its layouts.
    static auto* shared = new SharedTextLayouts(kProcessCapacity);
    return *shared;
}

size_t SharedTextLayouts::size() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return recent_.size();
}

void SharedTextLayouts::dropOldest() {
    const auto oldest = std::prev(recent_.end());
    // Different runs can share a hash, so the iterator picks the right index entry. That entry
    // goes before the list node it points to.
    const auto [first, last] = byHash_.equal_range(oldest->hash);
    for (auto it = first; it != last; ++it)
        if (it->second == oldest) {
            byHash_.erase(it);
            break;
        }
    recent_.erase(oldest);
}

std::shared_ptr<const TextLayout> SharedTextLayouts::layout(const gfx::TextRun& run) {
    const size_t hash = TextLayout::hashOfLayout(run);
    const std::lock_guard<std::mutex> hold(lock_);
    const auto [first, last] = byHash_.equal_range(hash);
    // An equal hash is only a candidate; laysOut() compares the fields.
    for (auto it = first; it != last; ++it)
        if (it->second->layout->laysOut(run)) {
            recent_.splice(recent_.begin(), recent_, it->second);
            return recent_.front().layout;
        }
    // Made under the lock, so two threads asking for one run do not both shape it.
    auto made = std::make_shared<const TextLayout>(run);
    if (capacity_ == 0)
        return made;
    if (recent_.size() == capacity_)
        dropOldest();
    recent_.push_front({hash, std::move(made)});
    byHash_.emplace(hash, recent_.begin());
    return recent_.front().layout;
}

} // namespace platform::ui
