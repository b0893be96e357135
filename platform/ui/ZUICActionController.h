#pragma once

#include "platform/ui/ZUICActionItem.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {

// What a menu's maker adopts; the menu asks nothing of it yet.
class ZUICActionControllerDelegate {
public:
    virtual ~ZUICActionControllerDelegate() = default;
};

// The hard-press menu a controller offers: its items in order, one of which the user picks
// or none.
class ZUICActionController {
public:
    explicit ZUICActionController(std::vector<std::shared_ptr<ZUICActionItem>> items)
        : items_(std::move(items)) {}

    const std::vector<std::shared_ptr<ZUICActionItem>>& actionItems() const { return items_; }
    ZUICActionControllerDelegate* delegate = nullptr;

    // Runs the item picked, or closes with none; false for an index past the items.
    bool choose(std::optional<size_t> index);

private:
    std::vector<std::shared_ptr<ZUICActionItem>> items_;
};

} // namespace platform::ui
