#pragma once

#include <compare>

namespace platform::ui {

// A place in a sectioned list: the section, then the row (or item) in it.
struct JXIndexPath {
    int section = 0;
    int row = 0;

    static JXIndexPath indexPathForRow(int row, int section) { return {section, row}; }
    int item() const { return row; }
    auto operator<=>(const JXIndexPath&) const = default;
};

} // namespace platform::ui
