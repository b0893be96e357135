/*
 * Hosts a chart in a tile and swaps it for a still picture one turn of the main queue after new
 * data arrives. updateGraphData shows the live chart, hands it the data and removes the old
 * picture; the queued block lays the tile out, takes the picture through freeze and keeps the
 * darkening view on top. Subclasses can use freeze and dropSnapshot with picture slots of their
 * own.
 */
#include "activity/app/RGDetailChartView.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/WUScreen.h"

namespace ringdial {

using platform::ui::Rect;
using platform::ui::WUColor;
using platform::ui::WUImageView;
using platform::ui::WUView;

namespace {

constexpr double kChartTop = 2;

} // namespace

RGDetailChartView::RGDetailChartView(Rect frame)
    : RGDetailChartView(frame, std::make_shared<RGChart>()) {}

RGDetailChartView::RGDetailChartView(Rect frame, std::shared_ptr<RGChart> chart)
    : VGUITileView(frame), chart_(std::move(chart)) {
    for (unsigned state : {0u, 1u, 2u})
        setBackgroundColorForState(WUColor::rgb(29, 29, 29), state);
    addSubview(chart_);
}

void RGDetailChartView::layoutSubviews() {
    VGUITileView::layoutSubviews();
    const Rect b = bounds();
    const double height = platform::ui::WURoundToViewScale(b.size.height - kChartTop,
                                                           platform::ui::WUScreen::scale());
    chart_->setFrame({{0, kChartTop}, {b.size.width, height}});
}

void RGDetailChartView::dropSnapshot(std::shared_ptr<WUImageView>& slot) {
    if (slot)
        slot->removeFromSuperview();
    slot.reset();
}

bool RGDetailChartView::freeze(WUView& live, std::shared_ptr<WUImageView>& slot) {
    slot = live.snapshotViewAfterScreenUpdates(false);
    // Without a picture the live view is left as it was, so the chart stays on screen instead of
    // leaving a gap.
    if (!slot || !slot->image()) {
        slot.reset();
        return false;
    }
    addSubview(slot);
    live.setHidden(true);
    slot->setFrame(live.frame());
    return true;
}

void RGDetailChartView::updateGraphData(RGChartStatistics data) {
    countUpdate();
    chart_->setHidden(false);
    chart_->setGraphData(std::move(data));
    dropSnapshot(chartSnapshot_);
    // The block holds the tile weakly, so a tile released before the block runs is neither kept
    // alive nor touched.
    std::weak_ptr<WUView> weak = weak_from_this();
    platform::dispatch::MainQueue::shared()->async([weak] {
        auto self = std::static_pointer_cast<RGDetailChartView>(weak.lock());
        if (!self)
            return;
        // A later update made its own picture meanwhile.
        dropSnapshot(self->chartSnapshot_);
        self->layoutIfNeeded();
        if (self->freeze(*self->chart_, self->chartSnapshot_))
            self->bringSubviewToFront(&self->darkeningView());
    });
}

} // namespace ringdial
