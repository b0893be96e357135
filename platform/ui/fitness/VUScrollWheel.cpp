/*
 * Keeps a cached list of row titles and one current index, and ties that index to a scroll view's
 * offset. Drags and the crown move the scroll view, whose callbacks turn the offset back into an
 * index and tell the delegate; setting the index goes the other way, with a flag that keeps those
 * callbacks quiet. The conversions both ways depend on the top inset, so layout has to set it
 * before an offset is computed. Drawing reads the same cached titles, index and inset.
 */
#include "platform/ui/fitness/VUScrollWheel.h"

#include "platform/log/Logger.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace platform::ui {

namespace {

const platform::log::Logger& wheelLog() {
    static const platform::log::Logger log("com.velbin.fitnessui", "wheel");
    return log;
}

// The tall content of the wheel: it draws the rows its wheel has in view.
class WheelContent : public WUView {
public:
    explicit WheelContent(const VUScrollWheel& wheel) : wheel_(wheel) {
        userInteractionEnabled = false;
    }
    std::string className() const override { return "VUScrollWheelContent"; }
    void drawRect(gfx::Context& ctx, Rect) override { wheel_.drawRows(ctx); }

private:
    const VUScrollWheel& wheel_;
};

// The wheel's scroll view: when the crown comes to rest between two rows, it glides on to
// the nearer one, as a drag does.
class WheelScrollView : public WUScrollView {
public:
    WheelScrollView(Rect frame, std::function<Point(Point)> nearestRow)
        : WUScrollView(frame), nearestRow_(std::move(nearestRow)) {}
    std::string className() const override { return "VUScrollWheelScrollView"; }
    void crownInputSequencerIdleDidChange(ZUICCrownInputSequencer& crown) override {
        if (!crown.isIdle())
            return;
        // Unlike a drag, the crown gives no landing point to adjust beforehand, so the correction
        // is made once it is idle.
        const Point rest = nearestRow_(contentOffset());
        if (rest != contentOffset())
            setContentOffset(rest, true);
    }

private:
    std::function<Point(Point)> nearestRow_;
};

} // namespace

// Hears the wheel's scroll view: drags rest on a row, each scroll may change the index.
class VUScrollWheel::ScrollTracker : public WUScrollViewDelegate {
public:
    explicit ScrollTracker(VUScrollWheel& wheel) : wheel_(wheel) {}
    void scrollViewDidScroll(WUScrollView&) override { wheel_.scrolled(); }
    void scrollViewWillEndDragging(WUScrollView&, Point, Point* target) override {
        // Rewriting the proposed landing point makes the deceleration itself end on a row, with no
        // second movement.
        target->y = wheel_.offsetForIndex(wheel_.indexForOffset(target->y)).y;
    }

private:
    VUScrollWheel& wheel_;
};

VUScrollWheel::VUScrollWheel(Rect frame) : WUView(frame) {
    scroll_ = std::make_shared<WheelScrollView>(bounds(), [this](Point at) {
        // The inner max keeps the upper bound at 0 for an empty wheel; std::clamp needs its low
        // bound not to exceed its high one.
        return offsetForIndex(std::clamp(indexForOffset(at.y), 0, std::max(0, numberOfRows() - 1)));
    });
    scroll_->showsVerticalScrollIndicator = false;
    scroll_->decelerationRate = WUScrollView::kDecelerationRateFast;
    tracker_ = std::make_shared<ScrollTracker>(*this);
    scroll_->delegate = tracker_;
    content_ = std::make_shared<WheelContent>(*this);
    scroll_->addSubview(content_);
    addSubview(scroll_);
}

VUScrollWheel::~VUScrollWheel() {
    scroll_->delegate.reset();
}

void VUScrollWheel::reloadData() {
    titles_.clear();
    auto source = dataSource.lock();
    const int rows = source ? std::max(0, source->numberOfRowsInScrollWheel(*this)) : 0;
    for (int i = 0; i < rows; ++i)
        titles_.push_back(source->scrollWheelTitleForItemAtIndex(*this, i));
    // The new row count changes the content size, so layout runs before the index is set.
    setNeedsLayout();
    layoutIfNeeded();
    // A list that shrank pulls the index back without the log line: index 30 with 28 rows left
    // becomes 27. The delegate is not told.
    setCurrentIndex(std::min(current_, std::max(0, rows - 1)));
    content_->setNeedsDisplay();
}

void VUScrollWheel::setCurrentIndex(int index, bool animated) {
    const int last = std::max(0, numberOfRows() - 1);
    const int clamped = std::clamp(index, 0, last);
    if (clamped != index)
        wheelLog().error("Index %d is outside the wheel's %d rows; using %d", index, numberOfRows(),
                         clamped);
    current_ = clamped;
    settingIndex_ = true;
    scroll_->setContentOffset(offsetForIndex(clamped), animated);
    settingIndex_ = false;
    content_->setNeedsDisplay();
}

// In a wheel 110 high the top inset is 44, so row 0 sits at offset -44 and row 3 at 3 * 22 - 44 =
// 22.
Point VUScrollWheel::offsetForIndex(int index) const {
    return {0, index * kRowHeight - scroll_->contentInset.top};
}

int VUScrollWheel::indexForOffset(double y) const {
    // With an inset of 44, offset 30 gives 74 / 22 = 3.36, so row 3; offset -70 gives -1, which
    // callers must clamp before using it as a row.
    return int(std::lround((y + scroll_->contentInset.top) / kRowHeight));
}

void VUScrollWheel::scrolled() {
    if (settingIndex_ || titles_.empty())
        return;
    const int index = std::clamp(indexForOffset(scroll_->contentOffset().y), 0, numberOfRows() - 1);
    if (index == current_)
        return;
    // Stored before the delegate is called, so a delegate that reads currentIndex() gets the new
    // row.
    current_ = index;
    content_->setNeedsDisplay();
    if (auto d = delegate.lock())
        d->scrollWheelDidChangeCurrentIndexTo(*this, index);
}

void VUScrollWheel::layoutSubviews() {
    const Rect b = bounds();
    scroll_->setFrame(makeRect(0, 0, b.size.width, b.size.height));
    // Room above the first row and below the last, so each can sit in the middle.
    const double pad = std::max(0.0, (b.size.height - kRowHeight) / 2);
    scroll_->contentInset = {pad, 0, pad, 0};
    scroll_->contentSize = {b.size.width, numberOfRows() * kRowHeight};
    // Starting pad above the origin cancels the pad added in drawRows, leaving row i at i *
    // kRowHeight in the scroll view's coordinates.
    content_->setFrame(makeRect(0, -pad, b.size.width, numberOfRows() * kRowHeight + 2 * pad));
    settingIndex_ = true;
    scroll_->setContentOffset(offsetForIndex(current_));
    settingIndex_ = false;
}

void VUScrollWheel::drawRows(gfx::Context& ctx) const {
    // In the content's coordinates, where row i's top is pad + i * kRowHeight.
    const double pad = scroll_->contentInset.top;
    const Rect seen = scroll_->bounds();
    const int first = std::max(0, int(std::floor(seen.minY() / kRowHeight)));
    // An empty wheel gives -1 here, so the loop draws nothing.
    const int last = std::min(numberOfRows() - 1, int(std::ceil(seen.maxY() / kRowHeight)));
    for (int i = first; i <= last; ++i) {
        gfx::TextRun run;
        run.text = titles_[i];
        run.fontDescription = font.pangoDescription();
        run.color = i == current_ ? selectedTextColor : textColor;
        run.width = bounds().size.width;
        run.alignment = 1;
        run.origin = {0, pad + i * kRowHeight + (kRowHeight - font.lineHeight()) / 2};
        ctx.drawText(run);
    }
}

} // namespace platform::ui
