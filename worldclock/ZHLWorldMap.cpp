/*
 * Draws a world map with its night side and keeps a marker, with an optional accessory beside it,
 * at a chosen place. The terminator's points and the marker both go through project(), so they
 * share one mapping onto the image. A repeating timer and the significant time change notification
 * both lead to _updateTerminator(), which works out the Sun's position, turns it into a curve and
 * renders the mask as an image. Turning updates off just sets a flag, and the next such call takes
 * the mask and the timer away. The marker is placed apart from this: the dot first, then the
 * accessory's container from the dot's frame.
 */
#include "worldclock/ZHLWorldMap.h"

#include "platform/app/WUApplication.h"
#include "platform/hourkit/TMKDate.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/gfx/CairoContext.h"
#include "worldclock/MRDBundleImage.h"
#include "worldclock/ZHLLogging.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace meridians {

using namespace platform::ui;

namespace {

constexpr double kDegrees = M_PI / 180;
// Opacity of the black laid over the night side, so 35% of the map's colour shows through.
constexpr double kNightAlpha = 0.65;
constexpr double kSecondsPerDay = 86400;
constexpr double kAccessoryAnimationSeconds = 1.5;

bool isCompactDevice() {
    return WUScreen::zuic_deviceVariant() == 0;
}

// Whole seconds since 1 January 00:00:00 GMT of the date's year.
long long secondsIntoGMTYear(platform::Date date) {
    using namespace std::chrono;
    // Rounded down, not towards zero: -0.5 becomes -1, the last second of 1969, and so counts in
    // the year it belongs to.
    const sys_seconds at{seconds(static_cast<long long>(std::floor(date.unixSeconds())))};
    const year_month_day day{floor<days>(at)};
    const sys_days yearStart{day.year() / January / 1};
    return (at - sys_seconds(yearStart)).count();
}

} // namespace

std::shared_ptr<ZHLWorldMap> ZHLWorldMap::create() {
    return create(MRDBundleImage("WorldMap", true));
}

std::shared_ptr<ZHLWorldMap> ZHLWorldMap::create(std::shared_ptr<WUImage> image) {
    // build() calls shared_from_this(), which needs a shared_ptr that already owns the map. That
    // is why the work is done here and not in the constructor.
    std::shared_ptr<ZHLWorldMap> map(new ZHLWorldMap());
    map->build(std::move(image));
    return map;
}

void ZHLWorldMap::build(std::shared_ptr<WUImage> image) {
    if (!image)
        MRDLog().error("World map image \"WorldMap\" is missing");
    const Size size = image ? image->size() : Size{};
    setFrame(makeRect(0, 0, size.width, size.height));
    setClipsToBounds(true);
    location_ = kZHLNoMapLocation;
    map_ = std::make_shared<WUImageView>(image);
    map_->setFrame(makeRect(0, 0, size.width, size.height));
    addSubview(map_);

    // Held weakly, so that the notification centre does not keep the map alive and the destructor
    // can run and remove the observer.
    std::weak_ptr<ZHLWorldMap> weak = std::static_pointer_cast<ZHLWorldMap>(shared_from_this());
    timeChangeObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        platform::app::WUApplicationSignificantTimeChangeNotification,
        [weak](const platform::Dictionary&) {
            if (auto self = weak.lock())
                self->_updateTerminator();
        });

    updatesTerminator_ = true;
    // Needs map_ in place, since the mask takes its frame. The dot is added afterwards and so lies
    // above the mask.
    _updateTerminator();
    _scheduleUpdateTerminatorTimer();

    const double side = isCompactDevice() ? 7 : 8;
    dot_ = std::make_shared<WorldClockMapLocationView>(makeRect(0, 0, side, side), 1.0f);
    dot_->setHidden(true);
    addSubview(dot_);
}

ZHLWorldMap::~ZHLWorldMap() {
    platform::notify::NotificationCenter::defaultCenter().removeObserver(timeChangeObserver_);
    _cancelUpdateTerminatorTimer();
}

double ZHLWorldMap::mapWidth() const {
    return map_ ? map_->bounds().size.width : 0;
}

Point ZHLWorldMap::project(ZHLMapLocation location, double width) {
    // With a width of 360, latitude 0 and longitude 0 give x = 180.5 and y = 91.5. The height is
    // taken as half the width, whatever the image's own height is.
    float x = static_cast<float>((location.longitude + 180) * width / 360) + 0.5f;
    float y = static_cast<float>((90 - location.latitude) * (width / 2) / 180) + 1.5f;
    // A coordinate that is not a number has no place: keep it at the map's edge.
    if (std::isnan(x))
        x = 0;
    if (std::isnan(y))
        y = 0;
    // Longitude wraps round while latitude is clamped. With a width of 360, longitude 180 gives
    // 360.5 and wraps to 0.5, the same x as -180; latitude -90 gives 181.5 and stops at 180.
    if (x < 0)
        x += static_cast<float>(width);
    y = std::max(y, 0.0f);
    if (y > width / 2)
        y = static_cast<float>(width / 2);
    if (x > width)
        x -= static_cast<float>(width);
    return {x, y};
}

Point ZHLWorldMap::project(ZHLMapLocation location) const {
    return project(location, mapWidth());
}

void ZHLWorldMap::positionLocationView(WUView& view, ZHLMapLocation location) const {
    const Point at = project(location);
    Rect frame = WURectCenteredAboutPointScale(view.frame().size, at, WUScreen::scale());
    const Size size = bounds().size;
    if (frame.origin.x < 0)
        frame.origin.x = 0;
    if (frame.origin.y < 0)
        frame.origin.y = 0;
    // The right and bottom edges are checked last, so they win for a view larger than the map: it
    // ends flush with them and gets a negative origin.
    if (frame.maxX() > size.width)
        frame.origin.x = size.width - frame.size.width;
    if (frame.maxY() > size.height)
        frame.origin.y = size.height - frame.size.height;
    view.setFrame(frame);
}

ZHLSolarPosition ZHLWorldMap::solarPositionAt(platform::Date date) {
    ZHLSolarPosition sun;
    // The fraction is the time of day: noon GMT on 1 January is 1.5.
    sun.dayNumber = static_cast<double>(secondsIntoGMTYear(date)) / kSecondsPerDay + 1;
    // Swings between -23.45 and 23.45 degrees over 365 days. Day 1 gives about -23, and day 81 is
    // where it crosses zero going north.
    sun.declination = 23.45 * std::sin((284 + sun.dayNumber) * 360 / 365 * kDegrees);
    const double passed = sun.dayNumber - std::floor(sun.dayNumber);
    // 15 degrees an hour, counted from noon GMT: 12:00 gives 0 and 18:00 gives 90. Adding a
    // longitude gives the Sun's hour angle there.
    sun.hourOffset = (passed * 24 - 12) * 15;
    return sun;
}

std::vector<Point> ZHLWorldMap::terminatorPoints(const ZHLSolarPosition& sun, double width) {
    const double tanDeclination = std::tan(sun.declination * kDegrees);
    std::vector<Point> points;
    points.reserve(361);
    for (int longitude = -180; longitude <= 180; ++longitude) {
        // Solves for the latitude where the Sun is on the horizon: tan(latitude) = -cos(hour
        // angle) / tan(declination). With declination 23.45 and hour angle 0 this is about -66.55,
        // so only places south of that are dark at that longitude. A zero tangent is kept out of
        // the division.
        const double latitude =
            tanDeclination == 0
                ? 90
                : std::atan(-std::cos((sun.hourOffset + longitude) * kDegrees) / tanDeclination) /
                      kDegrees;
        points.push_back(project({latitude, static_cast<double>(longitude)}, width));
    }
    // Start where the curve wraps round the map's edge, so it runs left to right.
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].x < points[i - 1].x) {
            // x grows with longitude except for one drop at the wrap, so one rotation puts the
            // points in order. With a width of 360 only the last point, longitude 180, moves to
            // the front.
            std::rotate(points.begin(), points.begin() + static_cast<long>(i), points.end());
            break;
        }
    return points;
}

void ZHLWorldMap::drawNightMask(platform::gfx::Context& ctx) const {
    if (terminator_.empty())
        return;
    const Size size = map_->bounds().size;
    // The pole that has its winter is in night.
    const double edge = sun_.declination > 0 ? size.height : 0;
    const auto addTerminator = [&] {
        ctx.moveTo(terminator_.front());
        for (size_t i = 1; i < terminator_.size(); ++i)
            ctx.lineTo(terminator_[i]);
    };
    // Copy replaces pixels instead of mixing them, so the grey line is not darkened by the night
    // fill beneath it.
    ctx.setBlendMode(platform::gfx::BlendMode::Copy);
    ctx.setAlpha(1);
    ctx.setFillColor(WUColor{0, 0, 0, kNightAlpha});
    // The filled area runs along the terminator, then down or up the right side to the dark pole's
    // edge and back along that edge to the left.
    ctx.moveTo({0, edge});
    addTerminator();
    ctx.lineTo({size.width, edge});
    ctx.lineTo({0, edge});
    ctx.fillPath();
    ctx.setStrokeColor(WUColor::systemGray());
    // The curve is added again by itself, so the stroke follows the terminator and not the sides
    // of the filled area.
    addTerminator();
    ctx.strokePath();
}

void ZHLWorldMap::_updateTerminator() {
    if (!updatesTerminator_) {
        if (nightMask_)
            nightMask_->removeFromSuperview();
        nightMask_.reset();
        // Records that the mask is gone, so that setUpdatesTerminator(true) redraws at once
        // instead of leaving the map bare until the first tick.
        shouldImmediatelyUpdateTerminator_ = true;
        _cancelUpdateTerminatorTimer();
        return;
    }
    if (!nightMask_) {
        nightMask_ = std::make_shared<WUImageView>();
        nightMask_->setFrame(map_->frame());
        // Directly above the map image, which keeps a mask that is made again later below the dot.
        insertSubviewAbove(nightMask_, map_.get());
    }
    sun_ = solarPositionAt(platform::hourkit::TMKDate::unmodifiedDate());
    const Size size = map_->bounds().size;
    // Without an image there is nothing to lay the night over.
    if (size.width <= 0 || size.height <= 0) {
        // Drops the earlier curve as well, so drawNightMask() draws nothing.
        terminator_.clear();
        return;
    }
    terminator_ = terminatorPoints(sun_, size.width);
    platform::gfx::CairoContext ctx(size, WUScreen::scale());
    drawNightMask(ctx);
    nightMask_->setImage(ctx.image());
}

void ZHLWorldMap::_scheduleUpdateTerminatorTimer() {
    // A running timer is kept. This covers updates being turned off and on again before a tick has
    // cancelled it.
    if (updateTerminatorTimer_ && updateTerminatorTimer_->isValid())
        return;
    const double pixels = mapWidth() * WUScreen::scale();
    if (pixels <= 0) {
        MRDLog().error("No terminator updates: the world map has no width");
        return;
    }
    // The line moves about one pixel of the map per interval.
    const double interval = kSecondsPerDay / pixels;
    std::weak_ptr<ZHLWorldMap> weak = std::static_pointer_cast<ZHLWorldMap>(shared_from_this());
    updateTerminatorTimer_ =
        JXTimer::scheduledTimerWithTimeInterval(interval, true, [weak](JXTimer&) {
            if (auto self = weak.lock())
                self->_updateTerminator();
        });
    MRDLog().debug("Next terminator update in %.0fs", interval);
}

void ZHLWorldMap::_cancelUpdateTerminatorTimer() {
    if (updateTerminatorTimer_)
        updateTerminatorTimer_->invalidate();
    updateTerminatorTimer_.reset();
}

void ZHLWorldMap::setUpdatesTerminator(bool updates) {
    if (updates == updatesTerminator_)
        return;
    updatesTerminator_ = updates;
    if (!updates) {
        // The overlay goes at the next tick, which also stops the timer.
        MRDLog().debug("Stopping terminator updating");
        return;
    }
    MRDLog().debug("Starting terminator updating again");
    if (shouldImmediatelyUpdateTerminator_) {
        shouldImmediatelyUpdateTerminator_ = false;
        _updateTerminator();
    }
    _scheduleUpdateTerminatorTimer();
}

void ZHLWorldMap::setLocation(ZHLMapLocation location) {
    if (location == location_)
        return;
    location_ = location;
    const bool none = location == kZHLNoMapLocation;
    dot_->setHidden(none);
    if (accessoryContainer_)
        accessoryContainer_->setHidden(none);
    // Without a location the dot is hidden and layoutSubviews() would place nothing.
    if (!none)
        setNeedsLayout();
}

void ZHLWorldMap::copyAccessoryBoundsToContainer() {
    if (!accessoryContainer_)
        return;
    Rect frame = accessoryContainer_->frame();
    // Only the size is copied; the origin is set by _positionDotAndAccessory().
    frame.size = accessory_ ? accessory_->bounds().size : Size{};
    accessoryContainer_->setFrame(frame);
}

void ZHLWorldMap::setLocationAccessory(std::shared_ptr<WUView> accessory) {
    if (accessory != accessory_) {
        if (accessory_)
            accessory_->removeFromSuperview();
        accessory_ = std::move(accessory);
        if (accessory_) {
            if (!accessoryContainer_) {
                accessoryContainer_ = std::make_shared<WUView>();
                // Clipping hides the accessory while it stands outside the container, which the
                // animated setLocation() relies on for its slide.
                accessoryContainer_->setClipsToBounds(true);
            }
            if (accessoryContainer_->superview() != this)
                insertSubviewAbove(accessoryContainer_, dot_.get());
            accessoryContainer_->addSubview(accessory_);
        } else if (accessoryContainer_) {
            // The container is taken out but kept, and goes back above the dot with the next
            // accessory.
            accessoryContainer_->removeFromSuperview();
        }
    }
    copyAccessoryBoundsToContainer();
    setNeedsLayout();
}

void ZHLWorldMap::accessoryBoundsDidChange() {
    // Ignores a call that arrives while _positionDotAndAccessory() sets the container's frame,
    // which would otherwise ask for another layout from within the layout.
    if (modifyingAccessoryFrame_)
        return;
    copyAccessoryBoundsToContainer();
    setNeedsLayout();
}

void ZHLWorldMap::layoutSubviews() {
    WUView::layoutSubviews();
    if (!dot_->isHidden())
        _positionDotAndAccessory();
}

void ZHLWorldMap::_positionDotAndAccessory() {
    positionLocationView(*dot_, location_);
    Rect dot = dot_->frame();
    if (!accessoryContainer_ || accessoryContainer_->superview() != this)
        return;
    Rect box = accessoryContainer_->frame();
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    // The right side is used when the box fits there, or when it fits on neither side. On a map
    // 300 wide with the dot from 250 to 258, a box 60 wide does not fit in the remaining 42 and
    // goes left, to x = 190.
    if (box.size.width < width - dot.maxX() || box.size.width >= dot.minX())
        box.origin.x = dot.maxX();
    else
        box.origin.x = dot.minX() - box.size.width;
    box = WURectCenteredYInRectScale(box, dot, WUScreen::scale());
    // Dot and box move together, so they stay centred on each other. A box 20 high centred at y =
    // 6 starts at -4, so both move down by 4.
    if (box.minY() < 0) {
        const double down = -box.minY();
        box.origin.y += down;
        dot.origin.y += down;
    }
    if (box.maxY() > height) {
        const double up = box.maxY() - height;
        box.origin.y -= up;
        dot.origin.y -= up;
    }
    dot_->setFrame(dot);
    modifyingAccessoryFrame_ = true;
    accessoryContainer_->setFrame(box);
    modifyingAccessoryFrame_ = false;
}

void ZHLWorldMap::setLocation(ZHLMapLocation location, std::shared_ptr<WUView> accessory,
                              bool animated) {
    setLocation(location);
    setLocationAccessory(std::move(accessory));
    if (!animated || dot_->isHidden())
        return;
    // Placed now and not at the next layout, because the slide's direction is read from the two
    // frames below.
    _positionDotAndAccessory();
    if (accessory_) {
        const Rect b = accessory_->bounds();
        const bool rightOfDot = accessoryContainer_->frame().minX() >= dot_->frame().maxX();
        const double shift = rightOfDot ? -b.size.width : b.size.width;
        // Starts one full width towards the dot, outside the clipping container. An accessory 60
        // wide to the right of the dot begins with its centre at -30 and slides to 30.
        accessory_->setCenter({b.midX() + shift, b.midY()});
        accessory_->setAlpha(0);
    }
    dot_->setTransform(AffineTransform::scale(0.01, 0.01));
    // The animation blocks hold the views themselves, so they still act on this accessory if
    // another one replaces it meanwhile.
    auto accessory_view = accessory_;
    auto dot = dot_;
    WUView::animateWithDuration(kAccessoryAnimationSeconds, 0, WUViewAnimationOptionCurveEaseIn,
                                [accessory_view] {
                                    if (accessory_view)
                                        accessory_view->setAlpha(1);
                                });
    WUView::animateWithDuration(kAccessoryAnimationSeconds, 0, WUViewAnimationOptionCurveLinear,
                                [dot] { dot->setTransform(AffineTransform()); });
    WUView::animateWithDuration(kAccessoryAnimationSeconds, 0, WUViewAnimationOptionCurveEaseOut,
                                [accessory_view] {
                                    if (!accessory_view)
                                        return;
                                    const Rect b = accessory_view->bounds();
                                    accessory_view->setCenter({b.midX(), b.midY()});
                                });
}

} // namespace meridians
