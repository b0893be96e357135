#pragma once

#include "platform/ui/WUView.h"

namespace platform::ui {

// A row of page dots, the current one lit.
class ZUICPageIndicatorView : public WUView {
public:
    static constexpr double kDotDiameter = 6;
    static constexpr double kDotSpacing = 4;

    explicit ZUICPageIndicatorView(Rect frame = {}) : WUView(frame) {}
    std::string className() const override { return "ZUICPageIndicatorView"; }

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    // Clamped to the pages, with a log line when it had to be.
    void setCurrentPage(int page);

    WUColor currentPageIndicatorColor = WUColor::white();
    WUColor pageIndicatorColor = WUColor::white().withAlpha(0.3);

    // Every dot in one row; no room at all without pages.
    Size sizeThatFits(Size) const override;
    void drawRect(gfx::Context& ctx, Rect rect) override;

private:
    int pages_ = 0;
    int current_ = 0;
};

} // namespace platform::ui
