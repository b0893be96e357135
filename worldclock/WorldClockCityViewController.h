/*
 * Holds the state that joins a scrolling list of cities to one fixed overlay. Pages come from
 * create or createAtIndex and live in a shared_ptr, since loading and locale handling call
 * shared_from_this. The title view exists from construction, the other views from loadView on. The
 * data source methods feed the tiles, the scroll methods move fractionalIndex_, and the client
 * methods answer changes in the model. pinnedCity_ carries a city across loading or an update, so
 * that the page can return to it when rows have moved.
 */
#pragma once

#include "platform/kronlet/WorldClockCity.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/toolkit/ZUICStatusBarCubicTitleView.h"
#include "platform/ui/toolkit/ZUICTiledLayoutView.h"
#include "worldclock/MRDCityDetailProjectionTile.h"
#include "worldclock/MRDCityListManagerClient.h"
#include "worldclock/WorldClockCityContainerView.h"
#include "worldclock/ZHLSnapshotPreparation.h"
#include "worldclock/ZHLWorldMap.h"

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meridians {

class MRDCityListManager;

// The city pages: one full-page tile per city of the list, turned by the crown, under a still
// overlay of the shared map, the tiles' label slots and the sun captions. Paging cross-fades
// the day title and the captions between neighbours; settling remembers the city.
class WorldClockCityViewController : public platform::ui::WUViewController,
                                     public platform::ui::ZUICTiledLayoutViewDataSource,
                                     public platform::ui::ZUICTiledLayoutViewDelegate,
                                     public MRDCityListManagerClientProtocol,
                                     public ZHLSnapshotPreparation {
public:
    // Measured in pages: a position at most this far short of a whole page counts as having
    // reached it.
    static constexpr double kEpsilon = 1.1920929e-7;
    // Infinity cannot be a real position, because setFractionalIndex clamps to the list, so it can
    // mark that none is held.
    static constexpr double kNoIndex = std::numeric_limits<double>::infinity();

    // Opens on `city` (and registers with the model).
    static std::shared_ptr<WorldClockCityViewController>
    create(std::shared_ptr<platform::kronlet::WorldClockCity> city,
           std::shared_ptr<MRDCityListManager> model);
    // Opens on the list's city at a valid index.
    static std::shared_ptr<WorldClockCityViewController>
    createAtIndex(size_t index, std::shared_ptr<MRDCityListManager> model);
    ~WorldClockCityViewController() override;
    std::string className() const override { return "WorldClockCityViewController"; }

    // The city the page was made for.
    const std::shared_ptr<platform::kronlet::WorldClockCity>& city() const { return city_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // With a single section a tile's row is also the city's index in the list, as _scrollToCity
    // assumes.
    int numberOfSectionsInTiledLayoutView(platform::ui::ZUICTiledLayoutView&) override { return 1; }
    int tiledLayoutViewNumberOfTilesInSection(platform::ui::ZUICTiledLayoutView&, int) override;
    std::shared_ptr<platform::ui::ZUICTileView>
    tiledLayoutViewTileAtIndexPath(platform::ui::ZUICTiledLayoutView& view,
                                   platform::ui::JXIndexPath indexPath) override;
    platform::ui::WUEdgeInsets
    tiledLayoutViewInsetsForTilesInSection(platform::ui::ZUICTiledLayoutView&, int) override {
        return {5, 0, 5, 0};
    }
    void tiledLayoutViewWillBeginUpdates(platform::ui::ZUICTiledLayoutView&) override;
    void tiledLayoutViewDidEndUpdates(platform::ui::ZUICTiledLayoutView&) override;
    void scrollViewDidScroll(platform::ui::WUScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(platform::ui::WUScrollView&) override;

    // An ordinary time update leaves the titles, schemes and captions held here as they are.
    void citiesDidHandleTimeUpdate() override {}
    void citiesDidHandleSignificantTimeChange() override;
    void citiesDidHandleLocaleChange() override;
    void citiesReloadedDidMutate(bool mutated, bool isEmpty) override;

    void prepareForSnapshot() override;
    void undoSnapshotPreparation() override;

    double fractionalIndex() const { return fractionalIndex_; }
    // Takes a position in pages and clamps it to the list. The title and opacities are set on each
    // call, even for an unchanged position; only the reading of the neighbours depends on a
    // change.
    void setFractionalIndex(double index);
    // Call this when the cities or the overlay's views may have changed under an offset that
    // stayed put.
    void _reloadFractionalIndex();
    std::shared_ptr<MRDCityDetailProjectionTile> _getViewedTile() const;
    // Null before loadView, and also when the tile in the centre has no city.
    std::shared_ptr<platform::kronlet::WorldClockCity> _getViewedCity() const;
    void _scrollToCity(const std::shared_ptr<platform::kronlet::WorldClockCity>& city,
                       bool animated);
    void _backgrounded();
    void _foregrounded();
    void _handleLocaleChange();

    const std::shared_ptr<platform::ui::ZUICTiledLayoutView>& layoutView() const {
        return layoutView_;
    }
    const std::shared_ptr<WorldClockCityContainerView>& containerView() const {
        return containerView_;
    }
    const std::shared_ptr<ZHLWorldMap>& map() const { return map_; }
    const std::shared_ptr<platform::ui::WULabel>& sunrise() const { return sunrise_; }
    const std::shared_ptr<platform::ui::WULabel>& sunset() const { return sunset_; }
    const std::shared_ptr<platform::ui::WUImageView>& sunriseImage() const { return sunriseImage_; }
    const std::shared_ptr<platform::ui::WUImageView>& sunsetImage() const { return sunsetImage_; }
    const std::shared_ptr<platform::ui::WULabel>& sunUpAllDay() const { return sunUpAllDay_; }
    const std::shared_ptr<platform::ui::WULabel>& sunDownAllDay() const { return sunDownAllDay_; }
    const std::shared_ptr<platform::ui::ZUICStatusBarCubicTitleView>& titleView() const {
        return titleView_;
    }
    const std::shared_ptr<platform::kronlet::WorldClockCity>& pinnedCity() const {
        return pinnedCity_;
    }
    double maxSunTimeWidth() const { return maxSunTimeWidth_; }
    bool checkedNeedSunImages() const { return checkedNeedSunImages_; }
    // The neighbours' sun schemes and day titles: the page under the position and the next.
    const std::array<unsigned, 2>& sunSchemes() const { return sunSchemes_; }
    const std::array<std::optional<std::string>, 2>& dayTitles() const { return dayTitles_; }

private:
    // Private, so that a page cannot be made without the registration that create performs.
    WorldClockCityViewController(std::shared_ptr<platform::kronlet::WorldClockCity> city,
                                 std::shared_ptr<MRDCityListManager> model);
    void refreshNeighbours(long page);
    void measureSunTimes();
    void layOutCaptions();

    std::shared_ptr<platform::kronlet::WorldClockCity> city_;
    // Must not be null: create, the destructor and the data source methods use it without a test.
    std::shared_ptr<MRDCityListManager> model_;
    std::shared_ptr<platform::ui::ZUICTiledLayoutView> layoutView_;
    std::shared_ptr<WorldClockCityContainerView> containerView_;
    std::shared_ptr<ZHLWorldMap> map_;
    std::shared_ptr<platform::ui::WULabel> sunrise_;
    std::shared_ptr<platform::ui::WULabel> sunset_;
    // The icons stay null until a caption proves too long to sit beside a time, and are kept from
    // then on.
    std::shared_ptr<platform::ui::WUImageView> sunriseImage_;
    std::shared_ptr<platform::ui::WUImageView> sunsetImage_;
    std::shared_ptr<platform::ui::WULabel> sunUpAllDay_;
    std::shared_ptr<platform::ui::WULabel> sunDownAllDay_;
    std::shared_ptr<platform::ui::ZUICStatusBarCubicTitleView> titleView_;
    // Set from creation until the first update of the tiles ends; after that it holds a city only
    // between the start and the end of an update.
    std::shared_ptr<platform::kronlet::WorldClockCity> pinnedCity_;
    double fractionalIndex_ = kNoIndex;
    // Kept between scroll steps, so that a step within one page blends these values without going
    // back to the model.
    std::array<unsigned, 2> sunSchemes_{};
    // An entry without a value belongs to a page beyond the list and is shown as an empty title.
    std::array<std::optional<std::string>, 2> dayTitles_;
    // Zero until the first layout measures it.
    double maxSunTimeWidth_ = 0;
    // True once the short captions are in use; a locale change clears it so that the width is
    // tested again.
    bool checkedNeedSunImages_ = false;
    // Lets undoSnapshotPreparation be called without a matching prepareForSnapshot.
    bool preparedForSnapshot_ = false;
    // Kept for the destructor, which needs each token to remove its observer.
    std::vector<platform::notify::NotificationCenter::Token> observers_;
};

} // namespace meridians
