#include "platform/ui/toolkit/ZUICTiledLayoutView.h"

#include "platform/log/Logger.h"
#include "platform/ui/WUTouch.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace platform::ui {

namespace {

const platform::log::Logger& tiledLog() {
    static const platform::log::Logger log("com.velbin.zestra", "tiled");
    return log;
}

// A finger that moved less than this between down and up tapped.
constexpr double kTapSlop = 5;

bool isUsableSize(Size s) {
    return std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 0 && s.height >= 0;
}

} // namespace

ZUICTiledLayoutView::ZUICTiledLayoutView(Rect frame) : WUScrollView(frame) {
    zuic_setCrownInputScrollDirection(kCrownInputScrollDirectionVertical);
}

void ZUICTiledLayoutView::setDelegate(const std::shared_ptr<ZUICTiledLayoutViewDelegate>& d) {
    tiledDelegate_ = d;
    delegate = d;
    invalidateLayout();
    setNeedsLayout();
}

std::shared_ptr<ZUICTileView> ZUICTiledLayoutView::takeReusable(std::type_index type) {
    auto it = reusable_.find(type);
    if (it == reusable_.end() || it->second.empty())
        return nullptr;
    auto tile = std::move(it->second.back());
    it->second.pop_back();
    tile->prepareForReuse();
    return tile;
}

void ZUICTiledLayoutView::enqueue(const std::shared_ptr<ZUICTileView>& tile) {
    tile->removeFromSuperview();
    const ZUICTileView& waiting = *tile;
    reusable_[typeid(waiting)].push_back(tile);
}

void ZUICTiledLayoutView::computeLayout() {
    layoutValid_ = true;
    laidOutFor_ = bounds().size;
    sections_.clear();
    auto source = dataSource.lock();
    auto d = tiledDelegate_.lock();
    const int count = source ? source->numberOfSectionsInTiledLayoutView(*this) : 0;
    double top = 0;
    for (int i = 0; i < std::max(count, 0); ++i) {
        Section s;
        s.top = top;
        s.count = std::max(0, source->tiledLayoutViewNumberOfTilesInSection(*this, i));
        s.tileSize = d ? d->tiledLayoutViewSizeForTilesInSection(*this, i) : ZUICTileSizeFullPage;
        if (s.tileSize == ZUICTileSizeFullPage)
            s.tileSize = bounds().size;
        if (!isUsableSize(s.tileSize)) {
            tiledLog().error("Section %d has an unusable tile size; it shows nothing", i);
            s.tileSize = {};
        }
        if (d) {
            s.insets = d->tiledLayoutViewInsetsForSection(*this, i);
            s.tileInsets = d->tiledLayoutViewInsetsForTilesInSection(*this, i);
        }
        top += s.count * s.tileSize.height;
        sections_.push_back(s);
    }
    contentSize = {bounds().size.width, top};
    // The content may have shrunk under the offset.
    if (const Point o = clampedOffset(contentOffset()); o != contentOffset())
        setContentOffset(o);
}

Rect ZUICTiledLayoutView::slotRect(const Section& s, int item) const {
    return makeRect(0, s.top + item * s.tileSize.height, s.tileSize.width, s.tileSize.height);
}

Rect ZUICTiledLayoutView::tileFrame(const Section& s, int item) const {
    return WUEdgeInsetsInsetRect(WUEdgeInsetsInsetRect(slotRect(s, item), s.insets), s.tileInsets);
}

std::optional<Rect> ZUICTiledLayoutView::slotForIndexPath(JXIndexPath ip) {
    ensureLayout();
    if (ip.section < 0 || ip.section >= int(sections_.size()) || ip.row < 0 ||
        ip.row >= sections_[ip.section].count)
        return std::nullopt;
    return slotRect(sections_[ip.section], ip.row);
}

void ZUICTiledLayoutView::updateVisibleTiles() {
    if (updatingTiles_)
        return;
    updatingTiles_ = true;
    const Rect b = bounds();
    // While gliding, everything between where it is drawn now and where it will rest.
    const Rect shown = hasAnimations() ? presentationBounds() : b;
    const double top = std::min(b.minY(), shown.minY());
    const double bottom = std::max(b.maxY(), shown.maxY());
    std::set<JXIndexPath> wanted;
    for (int si = 0; si < int(sections_.size()); ++si) {
        const Section& s = sections_[si];
        const double h = s.tileSize.height;
        if (h <= 0 || s.count == 0)
            continue;
        const int first = std::max(0, int(std::floor((top - s.top) / h)));
        const int last = std::min(s.count - 1, int(std::ceil((bottom - s.top) / h)) - 1);
        for (int i = first; i <= last; ++i)
            wanted.insert({si, i});
    }
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        enqueue(it->second);
        it = visible_.erase(it);
    }
    auto source = dataSource.lock();
    for (const JXIndexPath& ip : wanted) {
        const Section& s = sections_[ip.section];
        const auto place = [&](ZUICTileView& tile) {
            tile.setFrame(tileFrame(s, ip.row));
            const double e =
                b.size.height > 0 ? (slotRect(s, ip.row).minY() - b.origin.y) / b.size.height : 0;
            tile.setEasing(std::clamp(e, -1.0, 1.0));
        };
        if (const auto& tile = visible_[ip]) {
            place(*tile);
            continue;
        }
        // A tile new to view is made and placed as its slot and easing say, even in a glide:
        // animated from its views' first frames, one the glide passes over would sweep across
        // the screen, squashed and fading.
        WUView::performWithoutAnimation([&] {
            auto tile = source ? source->tiledLayoutViewTileAtIndexPath(*this, ip) : nullptr;
            if (!tile) {
                if (source)
                    tiledLog().error("No tile for section %d item %d", ip.section, ip.row);
                visible_.erase(ip);
                return;
            }
            visible_[ip] = tile;
            addSubview(tile);
            place(*tile);
        });
    }
    updatingTiles_ = false;
}

void ZUICTiledLayoutView::dropTile(JXIndexPath ip) {
    if (auto it = visible_.find(ip); it != visible_.end()) {
        enqueue(it->second);
        visible_.erase(it);
    }
}

void ZUICTiledLayoutView::reloadData() {
    while (!visible_.empty())
        dropTile(visible_.begin()->first);
    computeLayout();
    updateVisibleTiles();
}

void ZUICTiledLayoutView::reloadDataInSection(int section) {
    std::vector<JXIndexPath> named;
    for (const auto& [ip, tile] : visible_)
        if (ip.section == section)
            named.push_back(ip);
    for (const JXIndexPath& ip : named)
        dropTile(ip);
    computeLayout();
    updateVisibleTiles();
}

void ZUICTiledLayoutView::reloadDataInSection(int section, const std::vector<int>& items) {
    for (int item : items)
        dropTile({section, item});
    computeLayout();
    updateVisibleTiles();
}

std::optional<JXIndexPath> ZUICTiledLayoutView::indexPathAtPoint(Point p) {
    ensureLayout();
    for (int si = 0; si < int(sections_.size()); ++si) {
        const Section& s = sections_[si];
        const double h = s.tileSize.height;
        if (h <= 0 || p.y < s.top || p.y >= s.top + s.count * h)
            continue;
        return JXIndexPath{si, int((p.y - s.top) / h)};
    }
    return std::nullopt;
}

std::shared_ptr<ZUICTileView> ZUICTiledLayoutView::tileAtIndexPath(JXIndexPath ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<ZUICTileView>> ZUICTiledLayoutView::visibleTiles() const {
    std::vector<std::shared_ptr<ZUICTileView>> tiles;
    for (const auto& entry : visible_)
        tiles.push_back(entry.second);
    return tiles;
}

Point ZUICTiledLayoutView::contentOffsetForIndexPath(JXIndexPath ip, double gravity) {
    const auto slot = slotForIndexPath(ip);
    if (!slot || !std::isfinite(gravity)) {
        tiledLog().error("No offset for section %d item %d", ip.section, ip.row);
        return contentOffset();
    }
    const double y = slot->minY() + gravity * (slot->size.height - bounds().size.height);
    return clampedOffset({contentOffset().x, y});
}

std::optional<Point> ZUICTiledLayoutView::nearestTileOffset(Point target, double gravity) const {
    std::optional<Point> best;
    const double height = bounds().size.height;
    for (const Section& s : sections_) {
        for (int i = 0; i < s.count && s.tileSize.height > 0; ++i) {
            const Rect slot = slotRect(s, i);
            const Point o =
                clampedOffset({target.x, slot.minY() + gravity * (slot.size.height - height)});
            if (!best || std::abs(o.y - target.y) < std::abs(best->y - target.y))
                best = o;
        }
    }
    return best;
}

Point ZUICTiledLayoutView::adjustTargetContentOffset(Point target, double gravity) {
    ensureLayout();
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(gravity)) {
        tiledLog().error("Ignoring target offset (%f, %f)", target.x, target.y);
        return contentOffset();
    }
    return nearestTileOffset(target, gravity).value_or(clampedOffset(target));
}

void ZUICTiledLayoutView::beginUpdates() {
    if (updateDepth_++ == 0)
        if (auto d = tiledDelegate_.lock())
            d->tiledLayoutViewWillBeginUpdates(*this);
}

void ZUICTiledLayoutView::endUpdatesAnimated(bool, bool) {
    if (updateDepth_ == 0)
        return tiledLog().error("endUpdates without beginUpdates");
    if (--updateDepth_ > 0)
        return;
    computeLayout();
    updateVisibleTiles();
    if (auto d = tiledDelegate_.lock())
        d->tiledLayoutViewDidEndUpdates(*this);
}

void ZUICTiledLayoutView::layoutSubviews() {
    if (!layoutValid_ || laidOutFor_ != bounds().size)
        computeLayout();
    updateVisibleTiles();
}

void ZUICTiledLayoutView::contentOffsetDidChange() {
    if (layoutValid_)
        updateVisibleTiles();
}

Point ZUICTiledLayoutView::restingPlace(Point at) const {
    const Point projected = projectedRestingPlace(at);
    if (!pagingEnabled)
        return projected;
    return nearestTileOffset(projected, 0).value_or(projected);
}

void ZUICTiledLayoutView::touchesEnded(WUTouch& t) {
    const Point moved = dragDistance();
    if (isDragging() && std::abs(moved.x) < kTapSlop && std::abs(moved.y) < kTapSlop) {
        const auto ip = indexPathAtPoint(t.locationInView(this));
        if (auto d = tiledDelegate_.lock(); d && ip)
            d->tiledLayoutViewTappedCellAtIndexPath(*this, *ip);
    }
    WUScrollView::touchesEnded(t);
}

bool ZUICTiledLayoutView::_wheelChangedWithEvent(double revolutions) {
    ensureLayout();
    return WUScrollView::_wheelChangedWithEvent(revolutions);
}

void ZUICTiledLayoutView::crownInputSequencerIdleDidChange(ZUICCrownInputSequencer& crown) {
    if (!crown.isIdle() || (!mechanized_ && !pagingEnabled))
        return;
    const Point rest = adjustTargetContentOffset(contentOffset(), 0);
    if (rest != contentOffset())
        setContentOffset(rest, true);
}

} // namespace platform::ui
