#pragma once

#include "platform/ui/JXIndexPath.h"
#include "platform/ui/WUScrollView.h"
#include "platform/ui/toolkit/ZUICTileView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace platform::ui {

class ZUICTiledLayoutView;

// Asks for tiles as big as the layout view's bounds.
inline constexpr Size ZUICTileSizeFullPage{-1, -1};

class ZUICTiledLayoutViewDataSource {
public:
    virtual ~ZUICTiledLayoutViewDataSource() = default;
    virtual int numberOfSectionsInTiledLayoutView(ZUICTiledLayoutView&) = 0;
    virtual int tiledLayoutViewNumberOfTilesInSection(ZUICTiledLayoutView&, int section) = 0;
    virtual std::string tiledLayoutViewTitleForSection(ZUICTiledLayoutView&, int) { return {}; }
    virtual std::shared_ptr<ZUICTileView> tiledLayoutViewTileAtIndexPath(ZUICTiledLayoutView&,
                                                                         JXIndexPath) = 0;
};

// Sizes and insets per section, taps and updates; also hears the scroll view's callbacks.
class ZUICTiledLayoutViewDelegate : public WUScrollViewDelegate {
public:
    virtual Size tiledLayoutViewSizeForTilesInSection(ZUICTiledLayoutView&, int) {
        return ZUICTileSizeFullPage;
    }
    virtual WUEdgeInsets tiledLayoutViewInsetsForSection(ZUICTiledLayoutView&, int) { return {}; }
    virtual WUEdgeInsets tiledLayoutViewInsetsForTilesInSection(ZUICTiledLayoutView&, int) {
        return {};
    }
    virtual void tiledLayoutViewTappedCellAtIndexPath(ZUICTiledLayoutView&, JXIndexPath) {}
    virtual void tiledLayoutViewWillBeginUpdates(ZUICTiledLayoutView&) {}
    virtual void tiledLayoutViewDidEndUpdates(ZUICTiledLayoutView&) {}
};

// Sections of tiles stacked top to bottom. Each tile has a slot as tall as its section's tile
// size, so tiles follow at a pitch of one tile height; the section's and the tile's insets
// are taken inside the slot. Only the tiles in view exist; those scrolled away wait, by
// class, to be dequeued again.
class ZUICTiledLayoutView : public WUScrollView {
public:
    explicit ZUICTiledLayoutView(Rect frame = {});
    std::string className() const override { return "ZUICTiledLayoutView"; }

    std::weak_ptr<ZUICTiledLayoutViewDataSource> dataSource;
    // The same object as the scroll view's delegate.
    void setDelegate(const std::shared_ptr<ZUICTiledLayoutViewDelegate>& d);
    std::shared_ptr<ZUICTiledLayoutViewDelegate> tiledDelegate() const {
        return tiledDelegate_.lock();
    }

    // A tile put back earlier of exactly this class, else a new one.
    template <class Tile> std::shared_ptr<Tile> dequeueTileOfClass(JXIndexPath) {
        if (auto reused = takeReusable(typeid(Tile)))
            return std::static_pointer_cast<Tile>(reused);
        return std::make_shared<Tile>();
    }

    void reloadData();
    void reloadDataInSection(int section);
    void reloadDataInSection(int section, const std::vector<int>& itemIndexes);

    std::optional<JXIndexPath> indexPathAtPoint(Point contentPoint);
    // The tile shown there now, or null.
    std::shared_ptr<ZUICTileView> tileAtIndexPath(JXIndexPath indexPath) const;
    std::vector<std::shared_ptr<ZUICTileView>> visibleTiles() const;
    // The slot of the tile in content coordinates; empty outside the sections.
    std::optional<Rect> slotForIndexPath(JXIndexPath indexPath);
    // The offset that puts the tile's slot at `gravity` of the view: 0 top, 0.5 middle, 1
    // bottom; clamped to the content.
    Point contentOffsetForIndexPath(JXIndexPath indexPath, double gravity);
    // The offset of the tile, at `gravity`, nearest to `target`.
    Point adjustTargetContentOffset(Point target, double gravity);

    void beginUpdates();
    void endUpdatesAnimated(bool animated, bool bounceForPinnedRow);

    // The crown comes to rest on a tile.
    void zuic_setMechanizedScrollingEnabled(bool enabled) { mechanized_ = enabled; }
    bool zuic_isMechanizedScrollingEnabled() const { return mechanized_; }

    void layoutSubviews() override;
    void touchesEnded(WUTouch& touch) override;
    bool _wheelChangedWithEvent(double revolutions) override;
    void crownInputSequencerIdleDidChange(ZUICCrownInputSequencer& crown) override;

protected:
    void contentOffsetDidChange() override;
    Point restingPlace(Point at) const override;

private:
    struct Section {
        double top = 0;
        Size tileSize;
        WUEdgeInsets insets;
        WUEdgeInsets tileInsets;
        int count = 0;
    };

    std::shared_ptr<ZUICTileView> takeReusable(std::type_index type);
    void enqueue(const std::shared_ptr<ZUICTileView>& tile);
    void invalidateLayout() { layoutValid_ = false; }
    void computeLayout();
    void ensureLayout() {
        if (!layoutValid_)
            computeLayout();
    }
    Rect slotRect(const Section& s, int item) const;
    Rect tileFrame(const Section& s, int item) const;
    void updateVisibleTiles();
    void dropTile(JXIndexPath indexPath);
    std::optional<Point> nearestTileOffset(Point target, double gravity) const;

    std::vector<Section> sections_;
    bool layoutValid_ = false;
    std::map<JXIndexPath, std::shared_ptr<ZUICTileView>> visible_;
    std::map<std::type_index, std::vector<std::shared_ptr<ZUICTileView>>> reusable_;
    std::weak_ptr<ZUICTiledLayoutViewDelegate> tiledDelegate_;
    int updateDepth_ = 0;
    bool mechanized_ = false;
    bool updatingTiles_ = false;
    Size laidOutFor_;
};

} // namespace platform::ui
