#pragma once

#include "platform/ui/WUFont.h"
#include "platform/ui/WUScrollView.h"
#include "platform/ui/WUView.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class VUScrollWheel;

class VUScrollWheelDataSource {
public:
    virtual ~VUScrollWheelDataSource() = default;
    virtual int numberOfRowsInScrollWheel(VUScrollWheel&) = 0;
    virtual std::string scrollWheelTitleForItemAtIndex(VUScrollWheel&, int index) = 0;
};

class VUScrollWheelDelegate {
public:
    virtual ~VUScrollWheelDelegate() = default;
    // Only when the wearer moved the wheel: setting the index tells nobody.
    virtual void scrollWheelDidChangeCurrentIndexTo(VUScrollWheel&, int index) = 0;
};

// A vertical wheel of titled rows, the current one in the middle; it turns by drags and, as
// first responder, by the crown, and always comes to rest on a row.
class VUScrollWheel : public WUView {
public:
    static constexpr double kRowHeight = 22;

    explicit VUScrollWheel(Rect frame = {});
    ~VUScrollWheel() override;
    std::string className() const override { return "VUScrollWheel"; }

    std::weak_ptr<VUScrollWheelDataSource> dataSource;
    std::weak_ptr<VUScrollWheelDelegate> delegate;

    // Asks the data source again for the rows and their titles.
    void reloadData();
    int numberOfRows() const { return int(titles_.size()); }
    const std::string& titleForRow(int row) const { return titles_.at(row); }
    int currentIndex() const { return current_; }
    // An index outside the rows is clamped to the nearest one, with a log line.
    void setCurrentIndex(int index, bool animated = false);
    WUScrollView& scrollView() { return *scroll_; }

    WUColor selectedTextColor = WUColor::white();
    WUColor textColor = WUColor::systemGray();
    WUFont font = WUFont::systemFontOfSize(17, WUFontWeight::Medium);

    void layoutSubviews() override;
    // Draws the titles of the rows in view; used by the wheel's content.
    void drawRows(gfx::Context& ctx) const;

private:
    class ScrollTracker;

    void scrolled();
    // Row i sits in the middle of the wheel at this offset.
    Point offsetForIndex(int index) const;
    // The row nearest the middle at an offset, unclamped.
    int indexForOffset(double y) const;

    std::shared_ptr<WUScrollView> scroll_;
    std::shared_ptr<WUView> content_;
    std::shared_ptr<ScrollTracker> tracker_;
    std::vector<std::string> titles_;
    int current_ = 0;
    bool settingIndex_ = false;
};

} // namespace platform::ui
