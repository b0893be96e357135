#include "worldclock/MRDCityDetailProjectionTile.h"

#include "platform/foundation/JXTimeZone.h"
#include "platform/hourkit/TMKTextAttributes.h"
#include "platform/ui/WUFont.h"
#include "worldclock/MRDCityDetailLayout.h"
#include "worldclock/MRDLocalizedString.h"
#include "worldclock/WUColorWorldClockAdditions.h"
#include "worldclock/ZHLLogging.h"

#include <algorithm>
#include <cmath>

namespace meridians {

using namespace platform::ui;
using platform::hourkit::TMKUITimeLabel;

namespace {

constexpr int kNameSlot = 0;
constexpr int kTimeSlot = 1;
constexpr int kSunriseSlot = 2;
constexpr int kSunsetSlot = 3;

WUFont commonFont() {
    return WUFont::systemFontOfSize(MRDCurrentCityDetailLayout().labelFontSize,
                                    WUFontWeight::Medium);
}

bool localizationWantsSmallerTime() {
    const std::string v = MRDLocalizedString("LARGE_TIME_SMALLER_FONT_FOR_FIT", "0");
    return v == "1" || v == "true" || v == "TRUE" || v == "YES" || v == "yes" || v == "Y" ||
           v == "y" || v == "T" || v == "t";
}

WUFont largeTimeFont() {
    const auto layout = MRDCurrentCityDetailLayout();
    return WUFont::systemFontOfSize(localizationWantsSmallerTime() ? layout.timeFontSizeForFit
                                                                   : layout.timeFontSize);
}

std::shared_ptr<TMKUITimeLabel> makeTimeLabel() {
    auto label =
        TMKUITimeLabel::labelWithOptions(platform::hourkit::TMKUITimeLabelOptionTimeAndDesignator);
    label->timeFormatter()->setSuppressesDesignatorWhitespace(true);
    label->timeFormatter()->_setUseNarrowDesignatorTextForGerman(true);
    return label;
}

std::shared_ptr<TMKUITimeLabel> makePausedTimeLabel() {
    auto label = makeTimeLabel();
    label->setPaused(true);
    return label;
}

} // namespace

MRDCityDetailProjectionTile::MRDCityDetailProjectionTile(Rect frame) : ZUICTileView(frame) {
    _loadViews();
}

MRDCityDetailProjectionTile::~MRDCityDetailProjectionTile() {
    // The labels outlive nothing of ours but may still sit in the page's slots.
    for (WUView* v :
         {static_cast<WUView*>(name_.get()), static_cast<WUView*>(time_.get()),
          static_cast<WUView*>(sunrise_.get()), static_cast<WUView*>(sunset_.get()),
          static_cast<WUView*>(sunriseNoTime_.get()), static_cast<WUView*>(sunsetNoTime_.get()),
          static_cast<WUView*>(marker_.get())})
        if (v)
            v->removeFromSuperview();
}

void MRDCityDetailProjectionTile::_loadViews() {
    const auto layout = MRDCurrentCityDetailLayout();
    marker_ = std::make_shared<WorldClockMapLocationView>(
        makeRect(0, 0, layout.dotSize, layout.dotSize), layout.dotStrokeWidth);

    name_ = std::make_shared<WULabel>();
    name_->opaque = true;
    name_->textColor = WUColorWorldClockAdditions::worldClockPrimaryColor();
    name_->lineBreakMode = WULineBreakMode::TruncateTail;
    name_->allowsDefaultTighteningForTruncation = true;
    name_->adjustsFontSizeToFitWidth = true;
    name_->minimumScaleFactor = 0.6;
    name_->font = commonFont();

    time_ = makeTimeLabel();
    time_->opaque = true;
    time_->textColor = WUColorWorldClockAdditions::worldClockPrimaryColor();
    const WUFont big = largeTimeFont();
    time_->setTimeFont(big, platform::hourkit::TMKFontWithLocalizedSmallCaps(big));

    for (auto* sun : {&sunrise_, &sunset_}) {
        *sun = makePausedTimeLabel();
        (*sun)->opaque = true;
        (*sun)->textColor = WUColorWorldClockAdditions::worldClockSecondaryTextColor();
        (*sun)->setTimeFont(commonFont(),
                            platform::hourkit::TMKFontWithLocalizedSmallCaps(commonFont()));
    }
}

std::shared_ptr<WULabel> MRDCityDetailProjectionTile::_makeNoSunLabel() {
    auto label = std::make_shared<WULabel>();
    label->font = commonFont();
    label->textAlignment = WUTextAlignment::Right;
    label->textColor = sunrise_->textColor;
    label->setText(MRDLocalizedString("NO_SUN_TIME", "--:--"));
    label->sizeToFit();
    if (auto container = container_.lock()) {
        container->addSubview(label);
        container->bringSubviewToFront(label.get());
    }
    return label;
}

void MRDCityDetailProjectionTile::_ensureSunriseNoTime() {
    if (!sunriseNoTime_)
        sunriseNoTime_ = _makeNoSunLabel();
}

void MRDCityDetailProjectionTile::_ensureSunsetNoTime() {
    if (!sunsetNoTime_)
        sunsetNoTime_ = _makeNoSunLabel();
}

void MRDCityDetailProjectionTile::setFlatCity(std::shared_ptr<WorldClockFlatCity> city) {
    flatCity_ = std::move(city);
    if (!observingTime_) {
        // Every change of the shown time refreshes the sun times too.
        auto self = std::dynamic_pointer_cast<MRDCityDetailProjectionTile>(shared_from_this());
        time_->timeFormatter()->addObserver(
            std::static_pointer_cast<platform::hourkit::TMKTimeFormatterObserver>(self));
        observingTime_ = true;
    }
    _loadData();
}

void MRDCityDetailProjectionTile::timeFormatterTextDidChange(platform::hourkit::TMKTimeFormatter&) {
    _loadData();
}

void MRDCityDetailProjectionTile::_loadData() {
    if (!flatCity_ || loading_)
        return;
    loading_ = true;
    name_->setText(flatCity_->name());
    name_->sizeToFit();
    const auto zone = platform::JXTimeZone::timeZoneWithName(flatCity_->timeZone());
    for (auto* label : {time_.get(), sunrise_.get(), sunset_.get()})
        if (label->timeFormatter()->timeZone() != zone)
            label->timeFormatter()->setTimeZone(zone);

    const auto hideNoTimes = [this] {
        if (sunriseNoTime_)
            sunriseNoTime_->setHidden(true);
        if (sunsetNoTime_)
            sunsetNoTime_->setHidden(true);
    };
    const auto info = flatCity_->transitInfo();
    const auto rise = info ? info->rise() : std::nullopt;
    const auto set = info ? info->set() : std::nullopt;
    if (flatCity_->sunScheme() != 0) {
        // The page shows its all-day caption instead.
        sunrise_->setHidden(true);
        sunset_->setHidden(true);
        hideNoTimes();
    } else if (rise && set) {
        sunrise_->setHidden(false);
        sunrise_->timeFormatter()->setOverrideDate(rise);
        sunrise_->sizeToFit();
        sunset_->setHidden(false);
        sunset_->timeFormatter()->setOverrideDate(set);
        sunset_->sizeToFit();
        hideNoTimes();
    } else if (rise) {
        sunrise_->setHidden(false);
        sunrise_->timeFormatter()->setOverrideDate(rise);
        sunrise_->sizeToFit();
        sunset_->setHidden(true);
        _ensureSunsetNoTime();
        sunsetNoTime_->setHidden(false);
        if (sunriseNoTime_)
            sunriseNoTime_->setHidden(true);
    } else if (set) {
        sunrise_->setHidden(true);
        _ensureSunriseNoTime();
        sunriseNoTime_->setHidden(false);
        sunset_->setHidden(false);
        sunset_->timeFormatter()->setOverrideDate(set);
        sunset_->sizeToFit();
        if (sunsetNoTime_)
            sunsetNoTime_->setHidden(true);
    }
    loading_ = false;
    setNeedsLayout();
}

void MRDCityDetailProjectionTile::willMoveToSuperview(WUView* newSuperview) {
    ZUICTileView::willMoveToSuperview(newSuperview);
    auto container = container_.lock();
    auto map = map_.lock();
    if (!newSuperview) {
        for (WUView* v :
             {static_cast<WUView*>(name_.get()), static_cast<WUView*>(time_.get()),
              static_cast<WUView*>(sunrise_.get()), static_cast<WUView*>(sunset_.get()),
              static_cast<WUView*>(sunriseNoTime_.get()), static_cast<WUView*>(sunsetNoTime_.get()),
              static_cast<WUView*>(marker_.get())})
            if (v)
                v->setHidden(true);
        return;
    }
    if (!container || !map)
        return;
    container->addSubview(name_, kNameSlot);
    name_->setHidden(false);
    container->addSubview(time_, kTimeSlot);
    time_->setHidden(false);
    container->addSubview(sunrise_, kSunriseSlot);
    if (sunriseNoTime_)
        container->addSubview(sunriseNoTime_, kSunriseSlot);
    container->addSubview(sunset_, kSunsetSlot);
    if (sunsetNoTime_)
        container->addSubview(sunsetNoTime_, kSunsetSlot);
    map->addSubview(marker_);
    marker_->setHidden(false);
}

void MRDCityDetailProjectionTile::_layoutView(WUView& view, const std::function<void()>& place) {
    // Frames are placed flat; the easing's tilt goes back on afterwards.
    const Transform3D tilted = view.layer().transform;
    const AffineTransform scaled = view.transform();
    view.layer().transform = Transform3D::identity();
    view.setTransform(AffineTransform::identity());
    place();
    view.setTransform(scaled);
    view.layer().transform = tilted;
}

void MRDCityDetailProjectionTile::placeOnBaseline(WULabel& label, double x, double baseline,
                                                  int slot) {
    auto container = container_.lock();
    const Size size = label.frame().size;
    // The label's baseline sits _lastLineBaseline below its top.
    const Rect inContainer =
        makeRect(x, baseline - label._lastLineBaseline(), size.width, size.height);
    const auto& vignette = container->vignettes()[static_cast<size_t>(slot)];
    label.setFrame(container->convertRectToView(inContainer, vignette.get()));
}

void MRDCityDetailProjectionTile::placeSunLabel(WUView& view, double baseline, int slot) {
    auto& label = static_cast<WULabel&>(view);
    auto container = container_.lock();
    const auto layout = MRDCurrentCityDetailLayout();
    const double w = container->bounds().size.width;
    const double width = label.frame().size.width;
    const double x = container->_shouldReverseLayoutDirection() ? layout.sideMargin
                                                                : w - width - layout.sideMargin;
    placeOnBaseline(label, x, baseline, slot);
}

void MRDCityDetailProjectionTile::layoutSubviews() {
    ZUICTileView::layoutSubviews();
    auto container = container_.lock();
    auto map = map_.lock();
    if (!container || !map || !flatCity_)
        return;
    MRDLog().debug("Laying out subviews for city named %@", flatCity_->name());
    const auto layout = MRDCurrentCityDetailLayout();
    const double w = container->bounds().size.width;
    const double m = map->frame().maxY();
    const bool rtl = container->_shouldReverseLayoutDirection();
    const auto leading = [&](double width) {
        return rtl ? w - width - layout.sideMargin : layout.sideMargin;
    };

    _layoutView(*marker_, [&] {
        const auto [latitude, longitude] = flatCity_->worldMapCoordinates();
        map->positionLocationView(*marker_, {latitude, longitude});
    });
    _layoutView(*name_, [&] {
        Rect f = name_->frame();
        f.size.width = std::min(f.size.width, w - 2 * layout.sideMargin);
        name_->setFrame(f);
        placeOnBaseline(*name_, leading(f.size.width), m + layout.nameBaseline, kNameSlot);
    });
    const double timeBaseline = m + layout.nameBaseline + layout.timeBaseline;
    _layoutView(*time_, [&] {
        time_->sizeToFit();
        placeOnBaseline(*time_, leading(time_->frame().size.width), timeBaseline, kTimeSlot);
    });
    const double sunriseBaseline = timeBaseline + layout.sunTimeSpacing;
    WUView* sunrise = (!sunrise_->isHidden() || !sunriseNoTime_)
                          ? static_cast<WUView*>(sunrise_.get())
                          : sunriseNoTime_.get();
    _layoutView(*sunrise, [&] { placeSunLabel(*sunrise, sunriseBaseline, kSunriseSlot); });
    WUView* sunset = (!sunset_->isHidden() || !sunsetNoTime_) ? static_cast<WUView*>(sunset_.get())
                                                              : sunsetNoTime_.get();
    _layoutView(*sunset, [&] {
        placeSunLabel(*sunset, sunriseBaseline + layout.sunTimeSpacing, kSunsetSlot);
    });
}

Transform3D MRDCityDetailProjectionTile::tilt(double angle, double depth) {
    Transform3D perspective;
    perspective.m34 = kPerspective;
    return Transform3D::translation(0, 0, depth)
        .concat(Transform3D::rotation(angle, 1, 0, 0))
        .concat(Transform3D::translation(0, 0, -depth))
        .concat(perspective);
}

void MRDCityDetailProjectionTile::setEasing(double easing) {
    ZUICTileView::setEasing(easing);
    const double angle = static_cast<float>(easing * (-M_PI / 2) * 0.8);
    const double alpha = std::clamp(1.6 - 1.6 * std::fabs(easing), 0.0, 1.0);
    const auto apply = [&](WUView* view, double depth) {
        if (!view)
            return;
        view->layer().transform = tilt(angle, depth);
        view->setAlpha(alpha);
    };
    apply(name_.get(), kNameDepth);
    apply(time_.get(), kTimeDepth);
    for (WUView* sun :
         {static_cast<WUView*>(sunrise_.get()), static_cast<WUView*>(sunset_.get()),
          static_cast<WUView*>(sunriseNoTime_.get()), static_cast<WUView*>(sunsetNoTime_.get())})
        apply(sun, kSunDepth);
    marker_->setAlpha(alpha);
    const double size = 1 - std::fabs(easing);
    marker_->setTransform(AffineTransform::scale(size, size));
}

void MRDCityDetailProjectionTile::prepareForSnapshot() {
    if (preparedForSnapshot_)
        return;
    time_->setHidden(true);
    WUView* suns[4] = {sunrise_.get(), sunset_.get(), sunriseNoTime_.get(), sunsetNoTime_.get()};
    for (int i = 0; i < 4; ++i) {
        hiddenBeforeSnapshot_[i] = !suns[i] || suns[i]->isHidden();
        if (suns[i])
            suns[i]->setHidden(true);
    }
    preparedForSnapshot_ = true;
}

void MRDCityDetailProjectionTile::undoSnapshotPreparation() {
    if (!preparedForSnapshot_)
        return;
    time_->setHidden(false);
    WUView* suns[4] = {sunrise_.get(), sunset_.get(), sunriseNoTime_.get(), sunsetNoTime_.get()};
    for (int i = 0; i < 4; ++i)
        if (suns[i])
            suns[i]->setHidden(hiddenBeforeSnapshot_[i]);
    preparedForSnapshot_ = false;
}

} // namespace meridians
