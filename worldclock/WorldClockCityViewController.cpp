/*
 * Turns a scroll position into the title, captions and vignettes of the city pages. create builds
 * and registers the page, loadView lays a paging tile view under a container that takes no
 * touches, and each layout pass places the slots and captions. From then on the offset divided by
 * the page height goes to setFractionalIndex, which picks the two cities in play and blends
 * between them. A change to the list pins the viewed city first and scrolls back to it afterwards.
 * Handlers that the model or a notification can reach before loadView check for a missing view.
 */
#include "worldclock/WorldClockCityViewController.h"

#include "platform/app/WUApplication.h"
#include "platform/dispatch/Queue.h"
#include "platform/hourkit/TMKDate.h"
#include "platform/hourkit/TMKUITimeLabel.h"
#include "platform/ui/ZUICStatusBarItem.h"
#include "worldclock/MRDBundleImage.h"
#include "worldclock/MRDCityDetailLayout.h"
#include "worldclock/MRDCityListManager.h"
#include "worldclock/MRDLocalizedString.h"
#include "worldclock/MeridiansAppDelegate.h"
#include "worldclock/WUColorWorldClockAdditions.h"
#include "worldclock/ZHLLogging.h"

#include <algorithm>
#include <cmath>

namespace meridians {

using namespace platform::ui;
using platform::kronlet::WorldClockCity;

namespace {

constexpr double kCrownMultiplier = 1.6;
// Passed both when a row's offset is looked up and when that offset is adjusted, so the two steps
// agree on where a tile rests.
constexpr double kPageGravity = 0.5;

std::string unlocalizedName(const std::shared_ptr<WorldClockCity>& city) {
    return city ? city->unlocalizedCityName() : std::string("(null)");
}

// Serves for measuring only: measureSunTimes gives the label fixed dates, sizes it and lets it go.
// The designator settings change the text and so the width it reports.
std::shared_ptr<platform::hourkit::TMKUITimeLabel> newPausedTimeLabel() {
    auto label = platform::hourkit::TMKUITimeLabel::labelWithOptions(
        platform::hourkit::TMKUITimeLabelOptionTimeAndDesignator);
    label->timeFormatter()->setSuppressesDesignatorWhitespace(true);
    label->timeFormatter()->_setUseNarrowDesignatorTextForGerman(true);
    label->setPaused(true);
    return label;
}

std::shared_ptr<WULabel> newCaption(const std::string& key, const std::string& value) {
    auto label = std::make_shared<WULabel>();
    label->textColor = WUColorWorldClockAdditions::worldClockSecondaryTextColor();
    label->font =
        WUFont::systemFontOfSize(MRDCurrentCityDetailLayout().labelFontSize, WUFontWeight::Medium);
    label->setText(MRDLocalizedString(key, value));
    return label;
}

// The frame that puts the label's last baseline at `baseline`.
void setLastBaseline(WULabel& label, double x, double baseline) {
    Rect f = label.frame();
    f.origin.x = x;
    label.setFrame(f);
    f.origin.y = baseline - label._lastLineBaseline();
    label.setFrame(f);
}

} // namespace

std::shared_ptr<WorldClockCityViewController>
WorldClockCityViewController::create(std::shared_ptr<WorldClockCity> city,
                                     std::shared_ptr<MRDCityListManager> model) {
    // The constructor is private, which rules out std::make_shared, and the observers need a
    // weak_ptr to a page that already has an owner, so registration happens here and not in the
    // constructor.
    std::shared_ptr<WorldClockCityViewController> page(
        new WorldClockCityViewController(std::move(city), std::move(model)));
    std::weak_ptr<WorldClockCityViewController> weak = page;
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    const auto on = [&](const char* name, void (WorldClockCityViewController::*handler)()) {
        // Only a weak pointer is captured, so an observer does not keep the page alive, and a
        // notification that finds the page gone does nothing.
        page->observers_.push_back(center.addObserver(name, [weak, handler](const auto&) {
            if (auto self = weak.lock())
                ((*self).*handler)();
        }));
    };
    on(platform::app::WUApplicationDidEnterBackgroundNotification,
       &WorldClockCityViewController::_backgrounded);
    on(platform::app::WUApplicationWillEnterForegroundNotification,
       &WorldClockCityViewController::_foregrounded);
    on(platform::app::JXCurrentLocaleDidChangeNotification,
       &WorldClockCityViewController::_handleLocaleChange);
    page->model_->addClient(page);
    // viewDidLoad scrolls to pinnedCity_, so this is what makes the page open on its city.
    page->pinnedCity_ = page->city_;
    return page;
}

std::shared_ptr<WorldClockCityViewController>
WorldClockCityViewController::createAtIndex(size_t index,
                                            std::shared_ptr<MRDCityListManager> model) {
    // Fetched in a statement of its own: the next one moves from model, and the order in which
    // arguments are evaluated is not fixed.
    auto city = model->cities().at(index);
    return create(std::move(city), std::move(model));
}

WorldClockCityViewController::WorldClockCityViewController(
    std::shared_ptr<WorldClockCity> city, std::shared_ptr<MRDCityListManager> model)
    : city_(std::move(city)), model_(std::move(model)) {
    automaticallyAdjustsScrollViewInsets = false;
    titleView_ = std::make_shared<ZUICStatusBarCubicTitleView>(makeRect(0, 0, 72, 20));
    zuic_applicationStatusBarItem().setTitleView(titleView_);
}

// Undoes what create registered. model_ is used here without a test, so a page needs a model for
// its whole life.
WorldClockCityViewController::~WorldClockCityViewController() {
    MRDLog().debug("Unloading city view with viewed city = %@", unlocalizedName(_getViewedCity()));
    for (auto token : observers_)
        platform::notify::NotificationCenter::defaultCenter().removeObserver(token);
    model_->removeClient(this);
}

void WorldClockCityViewController::loadView() {
    MRDLog().debug("Loading city view at pinned city = %@", unlocalizedName(pinnedCity_));
    WUViewController::loadView();
    view()->setBackgroundColor(WUColorWorldClockAdditions::worldClockBackgroundColor());

    Rect statusBar, rest;
    // Without a shared application the strip has no height and the pages take the whole view. With
    // bounds from 0 to 240 and a bar of 20, rest starts at 20 and is 220 high.
    const double statusBarHeight =
        platform::app::WUApplication::sharedApplication()
            ? platform::app::WUApplication::sharedApplication()->statusBarFrame().size.height
            : 0;
    GXRectDivide(view()->bounds(), &statusBar, &rest, statusBarHeight, RectEdge::MinY);

    // shared_from_this needs a shared_ptr that already owns the page, which create provides.
    auto self = std::static_pointer_cast<WorldClockCityViewController>(shared_from_this());
    layoutView_ = std::make_shared<ZUICTiledLayoutView>(rest);
    layoutView_->decelerationRate = WUScrollView::kDecelerationRateFast;
    layoutView_->autoresizingMask =
        WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
    layoutView_->dataSource = self;
    layoutView_->setDelegate(self);
    layoutView_->setBackgroundColor(WUColor::black());
    // This scales the multiplier already there, so it must run once for each new layout view; a
    // second run would give 2.56 times and not 1.6.
    layoutView_->zuic_crownInputSequencer().screenSpaceMultiplier *= kCrownMultiplier;
    // The crown turns the pages.
    layoutView_->zuic_setCrownInputScrollDirection(
        WUScrollView::kCrownInputScrollDirectionVertical);
    layoutView_->scrollsToTop = false;
    layoutView_->pagingEnabled = true;
    layoutView_->zuic_setMechanizedScrollingEnabled(true);
    view()->addSubview(layoutView_);

    // The container takes the same rectangle as the tiles but is raised above them and closed to
    // touches, so that drags reach the layout view beneath.
    containerView_ = std::make_shared<WorldClockCityContainerView>(rest);
    containerView_->layer().zPosition = 100;
    containerView_->userInteractionEnabled = false;
    view()->addSubview(containerView_);

    map_ = ZHLWorldMap::create();
    map_->userInteractionEnabled = false;
    map_->opaque = true;
    containerView_->addSubview(map_);
    // The container added its slots when it was built, so the map, added later, has to be sent
    // behind them or it would cover them.
    containerView_->sendSubviewToBack(map_.get());

    sunrise_ = newCaption("SUNRISE", "Sunrise");
    sunset_ = newCaption("SUNSET", "Sunset");
    sunUpAllDay_ = newCaption("SUNUP", "Sun up all day");
    sunDownAllDay_ = newCaption("SUNDOWN", "Sun down all day");
    // Both start hidden; setFractionalIndex shows one of them when a city's sun scheme calls for
    // it.
    for (auto* allDay : {&sunUpAllDay_, &sunDownAllDay_}) {
        (*allDay)->setAlpha(0);
        (*allDay)->numberOfLines = 2;
        (*allDay)->lineBreakMode = WULineBreakMode::WordWrap;
    }
    for (const auto& caption : {sunrise_, sunset_, sunUpAllDay_, sunDownAllDay_}) {
        containerView_->addSubview(caption);
        containerView_->bringSubviewToFront(caption.get());
    }
}

void WorldClockCityViewController::viewDidLoad() {
    _scrollToCity(pinnedCity_, false);
}

void WorldClockCityViewController::viewDidAppear(bool) {
    layoutView_->becomeFirstResponder();
}

// Finds the width that layOutCaptions must leave free beside a caption. The two dates lie 58
// minutes and 12 hours 58 minutes after the start of today, which a 12-hour clock writes as 12:58
// with one designator or the other; the wider result is kept.
void WorldClockCityViewController::measureSunTimes() {
    auto label = newPausedTimeLabel();
    const platform::Date today =
        platform::hourkit::TMKStartOfDayForDate(platform::hourkit::TMKDate::unmodifiedDate());
    // The widest times of a day: two digits of hour, morning and afternoon.
    for (double seconds : {58.0 * 60, 12 * 3600.0 + 58 * 60}) {
        label->timeFormatter()->setOverrideDate(
            platform::Date(today.secondsSinceReference() + seconds));
        label->sizeToFit();
        maxSunTimeWidth_ = std::max(maxSunTimeWidth_, label->frame().size.width);
    }
}

void WorldClockCityViewController::viewDidLayoutSubviews() {
    // Zero means not yet measured, so the label is built on the first pass and later passes reuse
    // the width.
    if (maxSunTimeWidth_ == 0)
        measureSunTimes();
    const auto layout = MRDCurrentCityDetailLayout();

    const double bottom = map_->frame().maxY();
    Rect mapFrame = map_->frame();
    mapFrame.origin = {0, 0};
    map_->setFrame(mapFrame);

    struct Slot {
        double y, height;
        WUEdgeInsets insets;
    };
    const double width = containerView_->bounds().size.width;
    // The tops add up the baselines of the rows above. The sunrise slot is sunTimeSpacing high but
    // the sunset slot starts 1 less than that below it, so they overlap by one: with a spacing of
    // 20 and tops at 101 and 120, the first ends at 121.
    const Slot slots[WorldClockCityContainerView::kSlotCount] = {
        {bottom + layout.nameSlotTop, layout.nameBaseline + 4.0, {3, 0, 3, 0}},
        {bottom + layout.nameBaseline + layout.timeSlotTop,
         layout.timeBaseline + 2.0,
         {3, 0, 4, 0}},
        {bottom + layout.nameBaseline + layout.timeBaseline + layout.sunSlotTop + 1,
         layout.sunTimeSpacing,
         {2, 0, 3, 0}},
        {bottom + layout.nameBaseline + layout.timeBaseline + layout.sunTimeSpacing +
             layout.sunSlotTop,
         layout.sunTimeSpacing,
         {3, 0, 3, 0}},
    };
    for (size_t i = 0; i < containerView_->vignettes().size(); ++i) {
        const auto& slot = containerView_->vignettes()[i];
        slot->setFrame(makeRect(0, slots[i].y, width, slots[i].height));
        slot->setVignetteInsets(slots[i].insets);
    }
    // The captions need the map frame and the time width settled above. They come before the
    // position because layOutCaptions may create the icons, and the forced reload is what gives
    // those their opacity.
    layOutCaptions();
    _reloadFractionalIndex();
}

void WorldClockCityViewController::layOutCaptions() {
    const auto layout = MRDCurrentCityDetailLayout();
    const bool rtl = view()->_shouldReverseLayoutDirection();
    const double v = view()->bounds().size.width;
    const double h = map_->frame().size.height;

    sunrise_->sizeToFit();
    sunset_->sizeToFit();
    // Only the sunrise caption is measured, but both switch together. In a view 200 wide, with
    // times of 60 and margins of 8, there is room for 124, so a caption of 130 gives way to the
    // short one. The flag is set only on a switch, so a caption that fits is measured again at
    // each layout.
    if (!checkedNeedSunImages_ &&
        sunrise_->frame().size.width > v - maxSunTimeWidth_ - 2 * layout.sideMargin) {
        // Too long to share a line with a time: the short caption and an icon.
        checkedNeedSunImages_ = true;
        for (const auto& caption : {sunrise_, sunset_}) {
            caption->setText(MRDLocalizedString("SUN", "Sun"));
            caption->sizeToFit();
        }
        // The icon takes its caption's colour and joins the caption's superview. If the image is
        // missing, the view is still made, with no image in it.
        const auto icon = [](const std::string& name, const WULabel& caption) {
            auto image = MRDBundleImage(name);
            auto view = std::make_shared<WUImageView>(
                image ? image->_flatImageWithColor(caption.textColor) : nullptr);
            view->sizeToFit();
            if (caption.superview())
                caption.superview()->addSubview(view);
            return view;
        };
        // An icon from an earlier switch is kept, so coming through here again after a locale
        // change adds no second one.
        if (!sunriseImage_)
            sunriseImage_ = icon("Sunrise", *sunrise_);
        if (!sunsetImage_)
            sunsetImage_ = icon("Sunset", *sunset_);
    }

    const double sunriseBaseline = h + layout.sunCaptionBaseline;
    const double sunsetBaseline = sunriseBaseline + layout.sunsetCaptionSpacing;
    const auto x = [&](const WULabel& caption) {
        // Right to left, the margin is measured from the far edge: a caption 60 wide in a view of
        // 200 with a margin of 8 starts at 132, where left to right it starts at 8.
        return rtl ? v - caption.frame().size.width - layout.sideMargin : layout.sideMargin;
    };
    setLastBaseline(*sunrise_, x(*sunrise_), sunriseBaseline);
    setLastBaseline(*sunset_, x(*sunset_), sunsetBaseline);

    // This reads the caption's frame, so it must run after the caption is placed. The icon's
    // bottom edge rests on the baseline, and the icon follows the text in reading direction.
    const auto placeIcon = [&](WUImageView* icon, const WULabel& caption, double baseline) {
        if (!icon)
            return;
        Rect f = icon->frame();
        f.origin.y = baseline - f.size.height;
        f.origin.x = rtl ? caption.frame().minX() - layout.sunIconGap - f.size.width
                         : caption.frame().maxX() + layout.sunIconGap;
        icon->setFrame(f);
    };
    placeIcon(sunriseImage_.get(), *sunrise_, sunriseBaseline);
    placeIcon(sunsetImage_.get(), *sunset_, sunsetBaseline);

    for (const auto& allDay : {sunUpAllDay_, sunDownAllDay_}) {
        const double w = v - 2 * layout.sideMargin;
        // The limit of 1e9 leaves the height open, so the two-line cap from loadView is what
        // bounds the text. The last line then lands on the sunrise baseline, and a line before it
        // rises above.
        const double height = allDay->sizeThatFits({w, 1e9}).height;
        allDay->setFrame(makeRect(layout.sideMargin, 0, w, height));
        setLastBaseline(*allDay, layout.sideMargin, sunriseBaseline);
    }
}

int WorldClockCityViewController::tiledLayoutViewNumberOfTilesInSection(ZUICTiledLayoutView&, int) {
    return static_cast<int>(model_->cities().size());
}

std::shared_ptr<ZUICTileView>
WorldClockCityViewController::tiledLayoutViewTileAtIndexPath(ZUICTiledLayoutView& view,
                                                             JXIndexPath indexPath) {
    auto tile = view.dequeueTileOfClass<MRDCityDetailProjectionTile>(indexPath);
    tile->setBackgroundColorForState(WUColorWorldClockAdditions::worldClockBackgroundColor(),
                                     WUControlStateNormal);
    tile->setContainerView(containerView_);
    tile->setMapView(map_);
    const auto& flat = model_->flatCities();
    // Rows are counted from cities() but filled from flatCities(), so the row is checked against
    // the second list before it is used.
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < flat.size())
        tile->setFlatCity(flat[static_cast<size_t>(indexPath.row)]);
    return tile;
}

// Positions off either end of the list are allowed. With three cities and page 2, the second entry
// would be row 3: it gets scheme 0 and no title, so nothing of an earlier neighbour lingers.
void WorldClockCityViewController::refreshNeighbours(long page) {
    const auto& flat = model_->flatCities();
    for (size_t i = 0; i < 2; ++i) {
        const long at = page + static_cast<long>(i);
        if (at >= 0 && static_cast<size_t>(at) < flat.size()) {
            sunSchemes_[i] = flat[static_cast<size_t>(at)]->sunScheme();
            dayTitles_[i] = flat[static_cast<size_t>(at)]->day();
        } else {
            sunSchemes_[i] = 0;
            dayTitles_[i].reset();
        }
    }
}

void WorldClockCityViewController::setFractionalIndex(double index) {
    // With no cities last is -1, and the outer max brings the position back to 0.
    const double last = static_cast<double>(model_->cities().size()) - 1;
    double f = std::max(std::min(index, last), 0.0);
    // NaN passes through min and max in this argument order, because its comparisons are false,
    // and casting it to long below would be undefined.
    if (std::isnan(f))
        f = 0;
    if (f != fractionalIndex_) {
        const double held = fractionalIndex_;
        // The epsilon makes 1.99999999 count as page 2 and not page 1, so a rounding error in the
        // division does not leave the previous city's data up. The neighbours are read again only
        // if this whole number changes or no position was held.
        const long page = static_cast<long>(std::floor(f + kEpsilon));
        const bool pageChanged =
            !std::isfinite(held) || static_cast<long>(std::floor(held + kEpsilon)) != page;
        fractionalIndex_ = f;
        if (pageChanged)
            refreshNeighbours(page);
    }

    // p is the share of the page under the position: at 1.25 fmod gives -0.25, which is lifted to
    // 0.75 and leaves 0.25 for the next page. Resting on a page gives 0 and not 1, which is why
    // the code below tests settled before it uses p.
    double p = std::fmod(1 - f, 1);
    if (p < 0)
        p += 1;
    const bool settled = std::fabs(p) <= kEpsilon;

    // The vignettes change on a later turn of the main queue, and the weak pointer covers a
    // container that is gone by then.
    std::weak_ptr<WorldClockCityContainerView> container = containerView_;
    platform::dispatch::mainQueue()->async([container, settled] {
        if (auto c = container.lock())
            for (const auto& slot : c->vignettes())
                slot->setVignetteVisible(!settled);
    });

    const std::string a = dayTitles_[0].value_or("");
    const std::string b = dayTitles_[1].value_or("");
    // The title passes to the next city just beyond halfway: at 1.5 p is 0.5 and the first title
    // stays, at 1.6 p is 0.4 and the second takes over.
    title = (settled || p >= 0.5) ? a : b;
    if (titleView_)
        titleView_->setIncomingTitle(a, b, (settled || dayTitles_[0] == dayTitles_[1]) ? 1 : p);

    double weights[3] = {0, 0, 0};
    // The scheme chooses the caption: 0 the sunrise and sunset pair, 1 the sun up all day, 2 and
    // above the sun down all day.
    const auto weight = [&](unsigned scheme) -> double& { return weights[std::min(scheme, 2u)]; };
    // Equal schemes need this branch, since writing p and then 1 - p to the same entry would leave
    // only the second and dim a caption that both pages share.
    if (settled || sunSchemes_[0] == sunSchemes_[1]) {
        weight(sunSchemes_[0]) = 1;
    } else {
        weight(sunSchemes_[0]) = p;
        weight(sunSchemes_[1]) = 1 - p;
    }
    // The captions lie on the same baseline, so the fourth power keeps them from being read
    // through each other: shares of 0.75 and 0.25 become about 0.32 and 0.004, and halfway both
    // are 0.0625.
    const auto quartic = [](double w) { return w * w * w * w; };
    for (WUView* v :
         {static_cast<WUView*>(sunrise_.get()), static_cast<WUView*>(sunset_.get()),
          static_cast<WUView*>(sunriseImage_.get()), static_cast<WUView*>(sunsetImage_.get())})
        if (v)
            v->setAlpha(quartic(weights[0]));
    if (sunUpAllDay_)
        sunUpAllDay_->setAlpha(quartic(weights[1]));
    if (sunDownAllDay_)
        sunDownAllDay_->setAlpha(quartic(weights[2]));
}

void WorldClockCityViewController::_reloadFractionalIndex() {
    // kNoIndex differs from each position that setFractionalIndex can hold, so the neighbours are
    // read again even if the offset has not moved.
    fractionalIndex_ = kNoIndex;
    const double height = layoutView_ ? layoutView_->bounds().size.height : 0;
    // An offset of 300 over pages 200 high gives 1.5. Without a layout view the height is 0, so
    // the pointer is not followed.
    setFractionalIndex(height > 0 ? layoutView_->contentOffset().y / height : 0);
}

void WorldClockCityViewController::scrollViewDidScroll(WUScrollView& scrollView) {
    const double height = scrollView.bounds().size.height;
    if (height > 0)
        setFractionalIndex(scrollView.contentOffset().y / height);
}

std::shared_ptr<MRDCityDetailProjectionTile> WorldClockCityViewController::_getViewedTile() const {
    if (!layoutView_)
        return nullptr;
    const Rect b = layoutView_->bounds();
    // The tile under the centre of the bounds counts as the viewed one, also in the middle of a
    // turn. A centre that falls on no tile gives null.
    const auto at = layoutView_->indexPathAtPoint({b.midX(), b.midY()});
    if (!at)
        return nullptr;
    return std::dynamic_pointer_cast<MRDCityDetailProjectionTile>(
        layoutView_->tileAtIndexPath(*at));
}

std::shared_ptr<WorldClockCity> WorldClockCityViewController::_getViewedCity() const {
    const auto tile = _getViewedTile();
    return tile && tile->flatCity() ? tile->flatCity()->city() : nullptr;
}

void WorldClockCityViewController::scrollViewDidEndDecelerating(WUScrollView&) {
    const auto city = _getViewedCity();
    MRDLog().debug("current viewed city is %@", city ? city->name() : std::string("(null)"));
    // The city may be null if no tile lies under the centre, and it is handed on as it is.
    if (auto* delegate = MeridiansAppDelegate::shared())
        delegate->setSelectedCity(city);
}

void WorldClockCityViewController::_scrollToCity(const std::shared_ptr<WorldClockCity>& city,
                                                 bool animated) {
    if (!layoutView_)
        return;
    // A city that is no longer in the list leaves the target at the present offset, which still
    // goes through the adjustment below.
    const size_t index = model_->indexOfCity(city);
    const Point offset =
        index == MRDCityListManager::kNotFound
            ? layoutView_->contentOffset()
            : layoutView_->contentOffsetForIndexPath(
                  JXIndexPath::indexPathForRow(static_cast<int>(index), 0), kPageGravity);
    layoutView_->setContentOffset(layoutView_->adjustTargetContentOffset(offset, kPageGravity),
                                  animated);
}

// Pins the city and not its row: if another city is inserted above row 2, the viewed one is found
// again at row 3 when the updates end.
void WorldClockCityViewController::tiledLayoutViewWillBeginUpdates(ZUICTiledLayoutView&) {
    pinnedCity_ = _getViewedCity();
}

void WorldClockCityViewController::tiledLayoutViewDidEndUpdates(ZUICTiledLayoutView&) {
    _scrollToCity(pinnedCity_, false);
    pinnedCity_.reset();
}

// The page joins the model in create, so this call can come before loadView has made the layout
// view.
void WorldClockCityViewController::citiesDidHandleSignificantTimeChange() {
    if (layoutView_)
        layoutView_->reloadData();
}

void WorldClockCityViewController::citiesDidHandleLocaleChange() {
    if (layoutView_)
        layoutView_->reloadData();
}

void WorldClockCityViewController::citiesReloadedDidMutate(bool mutated, bool isEmpty) {
    if (!mutated || isEmpty || !layoutView_)
        return;
    // The begin and end calls bracket the reload so that the update hooks above can hold the
    // viewed city in place.
    layoutView_->beginUpdates();
    layoutView_->reloadData();
    layoutView_->endUpdatesAnimated(false, false);
    // The offset may come out unchanged while another city now lies under it; setFractionalIndex
    // alone would then keep the old titles and schemes.
    _reloadFractionalIndex();
}

void WorldClockCityViewController::_backgrounded() {
    if (map_)
        map_->setUpdatesTerminator(false);
}

void WorldClockCityViewController::_foregrounded() {
    if (map_)
        map_->setUpdatesTerminator(true);
    // This runs on each return to the foreground and stops at its flag if no snapshot was
    // prepared.
    undoSnapshotPreparation();
}

void WorldClockCityViewController::_handleLocaleChange() {
    std::weak_ptr<WorldClockCityViewController> weak =
        std::static_pointer_cast<WorldClockCityViewController>(shared_from_this());
    platform::dispatch::mainQueue()->async([weak] {
        if (auto self = weak.lock()) {
            // Lets the next layout test the caption width anew. If the view is not loaded,
            // clearing the flag is enough.
            self->checkedNeedSunImages_ = false;
            if (self->isViewLoaded())
                self->view()->setNeedsLayout();
        }
    });
}

void WorldClockCityViewController::prepareForSnapshot() {
    if (auto tile = _getViewedTile())
        tile->prepareForSnapshot();
    // Set even when no tile was found, so the flag records the request and not its effect on a
    // tile.
    preparedForSnapshot_ = true;
}

void WorldClockCityViewController::undoSnapshotPreparation() {
    if (!preparedForSnapshot_)
        return;
    if (auto tile = _getViewedTile())
        tile->undoSnapshotPreparation();
    preparedForSnapshot_ = false;
}

} // namespace meridians
