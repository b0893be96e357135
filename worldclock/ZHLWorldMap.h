#pragma once

#include "platform/foundation/Date.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/JXTimer.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/WUView.h"
#include "worldclock/WorldClockMapLocationView.h"

#include <memory>
#include <vector>

namespace meridians {

// A place on the Earth in degrees.
struct ZHLMapLocation {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const ZHLMapLocation&) const = default;
};

// No coordinates: the built-in marker hides, a placed view lands in the bottom-left corner.
inline constexpr ZHLMapLocation kZHLNoMapLocation{-180, -180};

// Where the Sun stands at a moment: what the night side is drawn from.
struct ZHLSolarPosition {
    double dayNumber = 1;   // 1.0 at 00:00 GMT on 1 January
    double declination = 0; // degrees north
    double hourOffset = 0;  // degrees; -180 at 00:00 GMT
};

// The world map of a city page: an equirectangular image, the night side laid over it and
// redrawn as the Sun moves, and a built-in marker with an optional accessory beside it.
class ZHLWorldMap : public platform::ui::WUView {
public:
    // On the app's "WorldMap" image.
    static std::shared_ptr<ZHLWorldMap> create();
    // On this image; a missing one makes an empty map that never schedules updates.
    static std::shared_ptr<ZHLWorldMap> create(std::shared_ptr<platform::ui::WUImage> image);
    ~ZHLWorldMap() override;
    std::string className() const override { return "ZHLWorldMap"; }

    // The map point of a location for a map `width` points wide, kept inside the map.
    static platform::ui::Point project(ZHLMapLocation location, double width);
    platform::ui::Point project(ZHLMapLocation location) const;
    // Centres the view on the location's point, keeping its frame inside the map.
    void positionLocationView(platform::ui::WUView& view, ZHLMapLocation location) const;

    static ZHLSolarPosition solarPositionAt(platform::Date date);
    // The 361 points of the day/night line, from its leftmost point on.
    static std::vector<platform::ui::Point> terminatorPoints(const ZHLSolarPosition& sun,
                                                             double width);
    // The night side of the last update: filled in a copy blend, its edge stroked.
    void drawNightMask(platform::gfx::Context& ctx) const;

    bool updatesTerminator() const { return updatesTerminator_; }
    void setUpdatesTerminator(bool updates);
    bool shouldImmediatelyUpdateTerminator() const { return shouldImmediatelyUpdateTerminator_; }
    const std::shared_ptr<platform::ui::JXTimer>& updateTerminatorTimer() const {
        return updateTerminatorTimer_;
    }

    ZHLMapLocation location() const { return location_; }
    void setLocation(ZHLMapLocation location);
    const std::shared_ptr<platform::ui::WUView>& locationAccessory() const { return accessory_; }
    void setLocationAccessory(std::shared_ptr<platform::ui::WUView> accessory);
    void setLocation(ZHLMapLocation location, std::shared_ptr<platform::ui::WUView> accessory,
                     bool animated);
    // Copies a changed accessory's bounds to its container; the accessory's owner calls it.
    void accessoryBoundsDidChange();

    const std::shared_ptr<platform::ui::WUImageView>& map() const { return map_; }
    const std::shared_ptr<platform::ui::WUImageView>& nightMask() const { return nightMask_; }
    const std::shared_ptr<WorldClockMapLocationView>& dot() const { return dot_; }
    const std::shared_ptr<platform::ui::WUView>& accessoryContainer() const {
        return accessoryContainer_;
    }
    bool modifyingAccessoryFrame() const { return modifyingAccessoryFrame_; }

    void layoutSubviews() override;

    void _updateTerminator();
    void _scheduleUpdateTerminatorTimer();
    void _cancelUpdateTerminatorTimer();

private:
    ZHLWorldMap() = default;
    void build(std::shared_ptr<platform::ui::WUImage> image);
    void _positionDotAndAccessory();
    void copyAccessoryBoundsToContainer();
    double mapWidth() const;

    std::shared_ptr<platform::ui::WUImageView> map_;
    std::shared_ptr<platform::ui::WUImageView> nightMask_;
    std::shared_ptr<WorldClockMapLocationView> dot_;
    std::shared_ptr<platform::ui::WUView> accessory_;
    std::shared_ptr<platform::ui::WUView> accessoryContainer_;
    ZHLMapLocation location_ = kZHLNoMapLocation;
    bool updatesTerminator_ = true;
    bool shouldImmediatelyUpdateTerminator_ = false;
    bool modifyingAccessoryFrame_ = false;
    std::shared_ptr<platform::ui::JXTimer> updateTerminatorTimer_;
    platform::notify::NotificationCenter::Token timeChangeObserver_{};
    // What the last update drew.
    ZHLSolarPosition sun_;
    std::vector<platform::ui::Point> terminator_;
};

} // namespace meridians
