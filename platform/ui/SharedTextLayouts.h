#pragma once

#include "platform/ui/TextLayout.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::ui {

// Layouts kept for the process, the latest used first, up to a number: a label made again
// for the same text (a table row or a page tile coming back into view, a screen opened
// again) lays it out as before, so it takes the layout made then instead of shaping anew.
// A layout is never changed once made, so the labels sharing one draw the same pixels.
class SharedTextLayouts {
public:
    static constexpr size_t kProcessCapacity = 512;

    // The process's, used by every label.
    static SharedTextLayouts& process();

    explicit SharedTextLayouts(size_t capacity) : capacity_(capacity) {}
    SharedTextLayouts(const SharedTextLayouts&) = delete;
    SharedTextLayouts& operator=(const SharedTextLayouts&) = delete;

    // The kept layout of `run`, else a new one, kept.
    std::shared_ptr<const TextLayout> layout(const gfx::TextRun& run);
    size_t size() const;

private:
    struct Kept {
        size_t hash;
        std::shared_ptr<const TextLayout> layout;
    };
    using Recent = std::list<Kept>;

    void dropOldest();

    mutable std::mutex lock_;
    size_t capacity_;
    Recent recent_;
    std::unordered_multimap<size_t, Recent::iterator> byHash_;
};

} // namespace platform::ui
