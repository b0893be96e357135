#pragma once

#include "platform/ui/WUControl.h"

namespace platform::ui {

// Page dots the wearer can tap: a tap right of the current dot goes a page on, left of it a
// page back (mirrored right to left), and sends a value-changed event.
class WUPageControl : public WUControl {
public:
    static constexpr double kDotDiameter = 7;
    static constexpr double kDotSpacing = 9;
    static constexpr double kHeight = 20;

    explicit WUPageControl(Rect frame = {}) : WUControl(frame) {}
    std::string className() const override { return "WUPageControl"; }

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    // Clamped to the pages; a program's change sends no event.
    void setCurrentPage(int page);
    bool hidesForSinglePage = false;
    WUColor pageIndicatorTintColor = WUColor::white().withAlpha(0.3);
    WUColor currentPageIndicatorTintColor = WUColor::white();

    Size sizeForNumberOfPages(int pages) const;
    Size sizeThatFits(Size size) const override;
    void drawRect(gfx::Context& ctx, Rect rect) override;
    void touchesEnded(WUTouch& touch) override;

private:
    Rect dotRect(int index) const;

    int pages_ = 0;
    int current_ = 0;
};

} // namespace platform::ui
