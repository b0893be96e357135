#pragma once

#include "platform/hourkit/TMKTimeFormatter.h"
#include "platform/hourkit/TMKUITimeLabel.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/toolkit/ZUICTileView.h"
#include "worldclock/WorldClockCityContainerView.h"
#include "worldclock/WorldClockFlatCity.h"
#include "worldclock/WorldClockMapLocationView.h"
#include "worldclock/ZHLSnapshotPreparation.h"
#include "worldclock/ZHLWorldMap.h"

#include <functional>
#include <memory>

namespace meridians {

// One city of the city page. Its labels live in the page's still slots and its marker on
// the shared map, so they stay put while tiles scroll; as the tile leaves, they tilt away,
// fade and shrink.
class MRDCityDetailProjectionTile : public platform::ui::ZUICTileView,
                                    public platform::hourkit::TMKTimeFormatterObserver,
                                    public ZHLSnapshotPreparation {
public:
    // Each label's depth behind its turning line, and how far the tilt goes.
    static constexpr double kNameDepth = 9.5;
    static constexpr double kTimeDepth = 22.5;
    static constexpr double kSunDepth = 9;
    static constexpr double kPerspective = -1.0 / 160;

    explicit MRDCityDetailProjectionTile(platform::ui::Rect frame = {});
    ~MRDCityDetailProjectionTile() override;
    std::string className() const override { return "MRDCityDetailProjectionTile"; }

    const std::shared_ptr<WorldClockFlatCity>& flatCity() const { return flatCity_; }
    void setFlatCity(std::shared_ptr<WorldClockFlatCity> city);
    void setContainerView(const std::shared_ptr<WorldClockCityContainerView>& container) {
        container_ = container;
    }
    void setMapView(const std::shared_ptr<ZHLWorldMap>& map) { map_ = map; }
    std::shared_ptr<WorldClockCityContainerView> containerView() const { return container_.lock(); }
    std::shared_ptr<ZHLWorldMap> mapView() const { return map_.lock(); }

    void willMoveToSuperview(platform::ui::WUView* newSuperview) override;
    void layoutSubviews() override;
    void setEasing(double easing) override;
    void timeFormatterTextDidChange(platform::hourkit::TMKTimeFormatter&) override;
    void prepareForSnapshot() override;
    void undoSnapshotPreparation() override;

    // The tilt of a label `depth` points in front of the line it turns about.
    static platform::ui::Transform3D tilt(double angle, double depth);

    platform::ui::WULabel& nameLabel() { return *name_; }
    platform::hourkit::TMKUITimeLabel& timeLabel() { return *time_; }
    platform::hourkit::TMKUITimeLabel& sunriseLabel() { return *sunrise_; }
    platform::hourkit::TMKUITimeLabel& sunsetLabel() { return *sunset_; }
    // Made on first need.
    platform::ui::WULabel* sunriseNoTimeLabel() { return sunriseNoTime_.get(); }
    platform::ui::WULabel* sunsetNoTimeLabel() { return sunsetNoTime_.get(); }
    WorldClockMapLocationView& marker() { return *marker_; }

private:
    void _loadViews();
    void _loadData();
    std::shared_ptr<platform::ui::WULabel> _makeNoSunLabel();
    void _ensureSunriseNoTime();
    void _ensureSunsetNoTime();
    void _layoutView(platform::ui::WUView& view, const std::function<void()>& place);
    void placeSunLabel(platform::ui::WUView& label, double baseline, int slot);
    // The label's frame set so its last baseline is at `baseline` (container coordinates).
    void placeOnBaseline(platform::ui::WULabel& label, double x, double baseline, int slot);

    std::shared_ptr<WorldClockFlatCity> flatCity_;
    std::weak_ptr<WorldClockCityContainerView> container_;
    std::weak_ptr<ZHLWorldMap> map_;
    std::shared_ptr<platform::ui::WULabel> name_;
    std::shared_ptr<platform::hourkit::TMKUITimeLabel> time_;
    std::shared_ptr<platform::hourkit::TMKUITimeLabel> sunrise_;
    std::shared_ptr<platform::hourkit::TMKUITimeLabel> sunset_;
    std::shared_ptr<platform::ui::WULabel> sunriseNoTime_;
    std::shared_ptr<platform::ui::WULabel> sunsetNoTime_;
    std::shared_ptr<WorldClockMapLocationView> marker_;
    bool preparedForSnapshot_ = false;
    bool observingTime_ = false;
    bool loading_ = false;
    // The sun labels' visibility before the snapshot hid them.
    bool hiddenBeforeSnapshot_[4] = {};
};

} // namespace meridians
