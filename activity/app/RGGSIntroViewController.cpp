/*
 * Runs a paged introduction: an opening animation, a page for each ring, and a closing summary.
 * The scroll view lies on top and carries just the summary; the animation, the little rings and
 * the labels are its siblings, moved by hand from the content offset in scrollViewDidScroll.
 * Layout parks those pieces one page to the right and then replays the scroll handlers, which put
 * them where the current offset wants them. Swiping stays disabled until the opening animation has
 * completed. The start of that animation and the cache callbacks go through the main queue with
 * weak pointers.
 */
#include "activity/app/RGGSIntroViewController.h"

#include "activity/app/RGLocalizedFormat.h"
#include "activity/app/RGLocalizedString.h"
#include "activity/app/RGRingdialNames.h"
#include "platform/app/WUApplication.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/ui/VGUITextFitting.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICResources.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

namespace ringdial {

using namespace platform::ui;
using platform::dispatch::MainQueue;

namespace {

// These index the labels, ring groups, icons and glyph names alike, so their order must match in
// all of them. Ring i belongs to page i + 1, as page 0 is the animation.
constexpr int kStand = 0, kMove = 1, kExercise = 2;
constexpr double kSideMargin = 2.5;
constexpr double kTitleFittingHeight = 37;
constexpr double kRowTop = 20;
constexpr double kRowHeight = 42;
constexpr double kRestingFill = 0.25;
constexpr double kFadedOpacity = 0.15;
constexpr double kDescriptionSpeed = 1.33;
constexpr double kPageControlSlideDuration = 0.3;
constexpr double kPageControlRise = 12;
constexpr int kExerciseMinutes = 30;
constexpr const char* kBacklightReason = "ActivityGetStartedAnimation";

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}
WUFont titleFont() {
    return WUFont::systemFontOfSize(largeVariant() ? 36.5 : 31);
}
WUFont descriptionFont() {
    return WUFont::systemFontOfSize(largeVariant() ? 16 : 15);
}
double descriptionLineSpacing() {
    return largeVariant() ? 19 : 16;
}
double descriptionHeight() {
    return largeVariant() ? 65 : 55;
}

const VGUIMetricColors& colorsOfRing(int index) {
    if (index == kStand)
        return VGUIMetricColors::sedentaryColors();
    if (index == kMove)
        return VGUIMetricColors::energyColors();
    return VGUIMetricColors::briskColors();
}
// The index is not checked and must be 0, 1 or 2.
const char* glyphOfRing(int index) {
    static const char* const names[] = {"arrow_stand_sm", "arrow_move_sm", "arrow_exercise_sm"};
    return names[index];
}
// Per page: white on the animation and the summary, the ring's colour on its own page.
WUColor indicatorColorOfPage(int page) {
    // Page 2, for example, maps to ring 1 and takes the move colour.
    if (page < 1 || page > 3)
        return WUColor::white();
    return colorsOfRing(page - 1).nonGradientTextColor;
}

double clamp(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}
// Moves a view only when the change is one a float can see.
void setFrameX(WUView& view, double x) {
    // Scrolling calls this repeatedly while a clamped position stays the same, so the early return
    // avoids needless frame changes.
    Rect frame = view.frame();
    if (std::fabs(frame.origin.x - x) <= FLT_EPSILON)
        return;
    frame.origin.x = x;
    view.setFrame(frame);
}

// One flag for the whole process, not one per controller, so a second introduction in the same run
// does not report the launch again.
std::atomic<bool>& launchReported() {
    static std::atomic<bool> reported{false};
    return reported;
}

} // namespace

RGGSIntroViewController::RGGSIntroViewController(
    std::shared_ptr<VTHealthStore> store, std::shared_ptr<VTWheelchairUseCharacteristicCache> cache)
    : store_(std::move(store)), cache_(std::move(cache)) {
    wheelchairUser_ = cache_ && cache_->isWheelchairUser();
}

RGGSIntroViewController::~RGGSIntroViewController() {
    // The scroll view is null if viewDidLoad has not run, in which case there is nothing to
    // detach.
    if (scrollView_)
        scrollView_->delegate.reset();
    platform::notify::NotificationCenter::defaultCenter().removeObserver(activeObserver_);
    if (cache_ && observingCache_)
        cache_->removeObserver(nullptr); // drops the expired entry this controller left
}

void RGGSIntroViewController::viewDidLoad() {
    // Needs the controller to be owned by a shared_ptr already, so this cannot move to the
    // constructor. The observer and delegate pointers made below share that ownership count and
    // point at the matching base.
    auto self = std::static_pointer_cast<RGGSIntroViewController>(shared_from_this());
    if (cache_) {
        cache_->addObserver(
            std::shared_ptr<VTWheelchairUseCharacteristicCacheObserver>(self, this));
        observingCache_ = true;
    }
    animation_ = std::make_shared<RGGSActivityIntroductionAnimationViewController>();
    view()->addSubview(animation_->view());
    addChildViewController(animation_);

    // The slots must exist first, because the add functions assign by index.
    titleLabels_.resize(3);
    descriptionLabels_.resize(3);
    addTitleLabel(standTitle(), colorsOfRing(kStand).nonGradientTextColor, kStand);
    addTitleLabel(RGLocalizedString("Move", ""), colorsOfRing(kMove).nonGradientTextColor, kMove);
    addTitleLabel(RGLocalizedString("Exercise", ""), colorsOfRing(kExercise).gradientLightColor,
                  kExercise);
    addDescriptionLabel(standDescription(), kStand);
    const auto formatting = VGUISharedApplication().formattingManager();
    addDescriptionLabel(
        RGLocalizedString(formatting->localizationKeyForEnergyBaseKey("MOVE_DESCRIPTION"), ""),
        kMove);
    addDescriptionLabel(exerciseDescription(), kExercise);
    // Comes after the three descriptions have their text, since the common size is worked out from
    // all the strings together.
    adjustDescriptionLabelsTextToFit();

    std::vector<std::shared_ptr<VTRingGroupController>> groups;
    // Separate groups let scrollViewDidScroll move, fade and fill one ring without touching the
    // others.
    for (int i = 0; i < 3; ++i) {
        auto group = std::make_shared<VTRingGroupController>(1);
        group->setCenter(Point{0, 0});
        group->setDiameter(kLittleRingDiameter);
        group->setThickness(kLittleRingThickness);
        group->setTopColorBottomColor(colorsOfRing(i).gradientDarkColor,
                                      colorsOfRing(i).gradientLightColor, 0);
        groups.push_back(group);
    }
    littleRingsView_ = std::make_shared<VTRingsView>(groups, 1);
    view()->addSubview(littleRingsView_);
    for (int i = 0; i < 3; ++i) {
        // If the image is missing, an empty icon view is still appended, which keeps the icon
        // indices in step with the ring groups.
        auto glyph = ZUICResources::imageNamed(glyphOfRing(i), true);
        auto icon = std::make_shared<WUImageView>(
            glyph ? glyph->_flatImageWithColor(colorsOfRing(i).nonGradientTextColor) : nullptr);
        if (glyph)
            icon->setBounds(Rect{{0, 0}, glyph->size()});
        iconImageViews_.push_back(icon);
        littleRingsView_->addSubview(icon);
    }

    scrollView_ = std::make_shared<WUScrollView>();
    scrollView_->pagingEnabled = true;
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->delegate = std::shared_ptr<WUScrollViewDelegate>(self, this);
    // Blocks swipes during the opening animation; animationDidComplete turns it back on.
    scrollView_->userInteractionEnabled = false;
    // Added after the rings and labels so that it lies above them and receives the swipes.
    view()->addSubview(scrollView_);

    summaryView_ = RGGSGettingStartedSummaryView::create(view()->bounds(), cache_);
    summaryView_->setDelegate(std::shared_ptr<RGGSGettingStartedSummaryViewDelegate>(self, this));
    scrollView_->addSubview(summaryView_);

    pageControl_ = std::make_shared<WUPageControl>();
    pageControl_->setNumberOfPages(kNumberOfPages);
    pageControl_->addTarget(
        this, [this](WUControl&, unsigned) { _changedPageIndex(); }, WUControlEventValueChanged);
    // Stays hidden until playIntroAnimation has placed it below the bottom edge.
    pageControl_->setHidden(true);
    view()->addSubview(pageControl_);

    // Must follow the creation of the subviews, because the function goes through them one by one.
    if (view()->_shouldReverseLayoutDirection())
        mirrorForRightToLeft();

    // The notification centre keeps the block, so a strong capture would keep the controller alive
    // and its destructor, which removes the observer, would not run.
    std::weak_ptr<RGGSIntroViewController> weak = self;
    activeObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        platform::app::WUApplicationDidBecomeActiveNotification,
        [weak](const platform::Dictionary&) {
            if (auto intro = weak.lock())
                intro->_loadAndPlayIntroAnimation();
        });
}

// The whole screen is mirrored so the pages run the other way; each piece of content is
// mirrored back so it reads normally.
void RGGSIntroViewController::mirrorForRightToLeft() {
    // Two flips cancel out, -1 times -1 being 1. The scroll view and the row of little rings are
    // not flipped back, so the paging direction and the order of the rings stay mirrored.
    const auto flip = AffineTransform::scale(-1, 1);
    view()->setTransform(flip);
    for (const auto& sub : littleRingsView_->subviews())
        sub->setTransform(flip);
    summaryView_->setTransform(flip);
    pageControl_->setTransform(flip);
    animation_->view()->setTransform(flip);
    for (const auto& label : titleLabels_)
        label->setTransform(flip);
    for (const auto& label : descriptionLabels_)
        label->setTransform(flip);
}

void RGGSIntroViewController::addTitleLabel(const std::string& text, const WUColor& color,
                                            int index) {
    auto label = std::make_shared<WULabel>();
    label->font = titleFont();
    label->textColor = color;
    // Lets a long translation shrink to the label's width.
    label->adjustsFontSizeToFitWidth = true;
    label->setText(text);
    titleLabels_[index] = label;
    view()->addSubview(label);
}

void RGGSIntroViewController::addDescriptionLabel(const std::string& text, int index) {
    auto label = std::make_shared<WULabel>();
    label->font = descriptionFont();
    label->textColor = WUColor::white();
    label->numberOfLines = 0;
    label->textAlignment = WUTextAlignment::Natural;
    label->setText(text);
    descriptionLabels_[index] = label;
    view()->addSubview(label);
}

// All four descriptions share the one size at which each fits its box.
void RGGSIntroViewController::adjustDescriptionLabelsTextToFit() {
    // The animation's description may be null, hence the checks in the loops below.
    std::vector<WULabel*> labels = {animation_->descriptionLabel().get()};
    for (const auto& l : descriptionLabels_)
        labels.push_back(l.get());
    std::vector<std::string> strings;
    // Empty strings are left out so that they play no part in the fitting.
    for (auto* l : labels)
        if (l && !l->text.empty())
            strings.push_back(l->text);
    // Uses the narrower of the two views, less both margins: widths of 162 and 156 give 156 - 5 =
    // 151.
    const double width =
        std::min(view()->bounds().size.width, animation_->view()->bounds().size.width) -
        2 * kSideMargin;
    JXTextAttributes fitted = VGUIComputeAttributesToFitStringsInRectangle(
        strings, descriptionFont(), Size{width, descriptionHeight()});
    // The spacing is from baseline to baseline; the style adds space between lines.
    JXParagraphStyle paragraph = fitted.paragraphStyle.value_or(JXParagraphStyle{});
    const WUFont font = fitted.font.value_or(descriptionFont());
    paragraph.lineSpacing = std::max(0.0, descriptionLineSpacing() - font.lineHeight());
    fitted.paragraphStyle = paragraph;
    for (auto* l : labels)
        if (l && !l->text.empty())
            l->setAttributedText(JXAttributedString(l->text, fitted));
}

void RGGSIntroViewController::viewWillLayoutSubviews() {
    const double W = view()->bounds().size.width, H = view()->bounds().size.height;
    const double top = scrollView_->contentInset.top;
    scrollView_->setFrame(view()->bounds());
    scrollView_->contentSize = Size{kNumberOfPages * W, H};
    animation_->view()->setFrame(Rect{{0, 0}, {W, H - top}});
    summaryView_->setFrame(Rect{{(kNumberOfPages - 1) * W, 20}, {W, H - top}});
    // Starts one page to the right, out of sight; the scroll handler replayed after layout brings
    // it to its real x.
    littleRingsView_->setFrame(Rect{{W, top + kRowTop}, {W, kRowHeight}});
    for (const auto& group : littleRingsView_->ringGroups()) {
        group->setPercentage(kRestingFill, 0, false);
        group->setCenter(Point{W, 0});
    }
    for (const auto& icon : iconImageViews_)
        icon->setCenter(
            Point{W + icon->bounds().size.width / 2, littleRingsView_->bounds().size.height / 2});
    for (const auto& label : titleLabels_) {
        const double h = label->sizeThatFits(Size{W, kTitleFittingHeight}).height;
        label->setFrame(Rect{{W, littleRingsView_->frame().maxY() + 5}, {W - 5, h}});
    }
    // Every description hangs from the stand title's frame, so the titles must be laid out first,
    // and the three descriptions share one y.
    for (const auto& label : descriptionLabels_)
        label->setFrame(
            Rect{{W, titleLabels_[0]->frame().maxY() - 1}, {W - 5, descriptionHeight()}});
}

void RGGSIntroViewController::viewDidLayoutSubviews() {
    // Layout has just reset positions and fills, so both handlers run again for the current
    // offset. The order matters: both write ring fills, and those of the settled page must come
    // last.
    scrollViewDidScroll(*scrollView_);
    scrollViewDidEndDecelerating(*scrollView_);
}

void RGGSIntroViewController::viewDidAppear(bool) {
    summaryView_->scrollView().becomeFirstResponder();
    // If the app is not active yet, the observer registered in viewDidLoad starts the animation
    // later. With no application object the code goes on as if active.
    auto* app = platform::app::WUApplication::sharedApplication();
    if (app && app->applicationState() != platform::app::WUApplicationState::Active)
        return;
    _loadAndPlayIntroAnimation();
    reportExtendedLaunchTestFinish();
}

void RGGSIntroViewController::reportExtendedLaunchTestFinish() {
    // exchange sets the flag and returns its old value in one atomic step, so a single caller gets
    // past this line.
    if (launchReported().exchange(true))
        return;
    platform::app::kdebug_trace(kTraceIntroductionShown, 0, 0, 0, 0);
    auto* app = platform::app::WUApplication::sharedApplication();
    if (app && app->isRunningTest(app->_launchTestName()))
        app->finishedTest(app->_launchTestName());
}

void RGGSIntroViewController::_resetLaunchReportForTesting() {
    launchReported() = false;
}

void RGGSIntroViewController::_loadAndPlayIntroAnimation() {
    std::weak_ptr<WUViewController> weak = weak_from_this();
    MainQueue::shared()->async([weak] {
        if (auto intro = std::static_pointer_cast<RGGSIntroViewController>(weak.lock()))
            intro->playIntroAnimation();
    });
}

void RGGSIntroViewController::playIntroAnimation() {
    // Both the view's appearance and the activation notification can queue a call; the first one
    // plays and later ones stop here.
    if (hasPlayedIntroAnimation_)
        return;
    hasPlayedIntroAnimation_ = true;
    const Rect bounds = view()->bounds();
    const Size fits = pageControl_->sizeThatFits(bounds.size);
    // Parked just below the screen before it is unhidden, ready for animationDidComplete to slide
    // it up.
    pageControl_->setFrame(Rect{{0, bounds.size.height}, {bounds.size.width, fits.height}});
    pageControl_->setHidden(false);
    // Taken before the animation starts so that the assertion covers it from the first frame.
    holdBacklight();
    std::weak_ptr<WUViewController> weak = weak_from_this();
    animation_->playWithCompletion([weak] {
        if (auto intro = std::static_pointer_cast<RGGSIntroViewController>(weak.lock()))
            intro->animationDidComplete();
    });
}

void RGGSIntroViewController::holdBacklight() {
    // An assertion still held is extended, not replaced by a second one.
    if (backlightAssertion_) {
        backlightAssertion_->tickle();
        return;
    }
    std::weak_ptr<WUViewController> weak = weak_from_this();
    // The timeout handler releases the assertion from a later main queue block, not from inside
    // the assertion's own callback. Once it is null, another call to holdBacklight makes a new
    // one.
    backlightAssertion_ = DRNSBacklightAssertion::initWithReason(
        kBacklightReason, kDRNSMainDisplayBacklight, true, false, kBacklightTimeoutSeconds, [weak] {
            MainQueue::shared()->async([weak] {
                if (auto intro = std::static_pointer_cast<RGGSIntroViewController>(weak.lock()))
                    intro->backlightAssertion_.reset();
            });
        });
}

void RGGSIntroViewController::animationDidComplete() {
    const double H = view()->bounds().size.height;
    auto control = pageControl_;
    WUView::animateWithDuration(kPageControlSlideDuration, 0, WUViewAnimationOptionCurveEaseOut,
                                [&] {
                                    Rect f = control->frame();
                                    // Ends 12 points lower than flush with the bottom edge: with H
                                    // 200 and a control 20 tall, y is 192.
                                    f.origin.y = H - f.size.height + kPageControlRise;
                                    control->setFrame(f);
                                });
    scrollView_->userInteractionEnabled = true;
}

// Turns the x of a ring's left edge within the row into the x of its centre measured from the
// middle of the row, the form setCenter is given here. In a row 160 wide, a left edge at 2 becomes
// -78 plus half the ring diameter.
double RGGSIntroViewController::offsetTranslatedToRingView(double onscreenX) const {
    return onscreenX - littleRingsView_->bounds().size.width / 2 + kLittleRingDiameter / 2;
}

void RGGSIntroViewController::scrollViewDidScroll(WUScrollView& scrollView) {
    const double x = scrollView.contentOffset().x;
    const double W = view()->bounds().size.width;
    // The width can be zero before layout, and the next step divides by it.
    if (W <= 0)
        return;
    const double p = x / W;
    summaryView_->shouldScrollIfNeeded(p >= kNumberOfPages - 1);

    // The row slides in from the right during the first page, rests at 0 while the offset is
    // between W and 3W, then leaves to the left. With W 160, an offset of 80 gives 80, 240 gives
    // 0, and 560 gives -80.
    const double rowX = x <= 2 * W ? clamp(W - x, 0, W) : clamp(3 * W - x, -W, 0);
    setFrameX(*littleRingsView_, rowX);
    // The animation follows the offset for one page and then stays just off the left edge; pulling
    // back past the start leaves it at 0.
    setFrameX(*animation_->view(), std::min(std::max(-x, -W), 0.0));

    const auto& groups = littleRingsView_->ringGroups();
    for (int i = 0; i < 3; ++i) {
        // t is the signed distance in pages from the ring's own page: -1 a page before, 0 on it, 1
        // a page after.
        const double t = clamp(p - (i + 1), -1, 1);
        const double a = clamp(1 - t, 0, 1);
        // Opaque up to the ring's own page, then fading to 0.15 one page later. Half a page past
        // it, a is 0.5 and the opacity 0.15 + 0.85 * 0.5 = 0.575.
        const double opacity = kFadedOpacity + (1 - kFadedOpacity) * a;
        groups[i]->setOpacity(opacity, 0, false);
        iconImageViews_[i]->setAlpha(opacity);
        // Runs from 0 a page before the ring's own page to 1 on it, and stays 1 afterwards. It
        // drives both the ring's approach and its fill.
        const double u = clamp(t + 1, 0, 1);
        // c is the ring's left edge in the row. The second term moves it in from the right and the
        // first is its final slot, where it stops. For i = 1 and W = 156, an offset of 156 gives
        // 159, 234 gives 106.5 and 312 gives 54, equal to the slot 52 + 2; further on the second
        // term drops below 54 and the max holds the ring there.
        const double c = std::max(W * i / 3 + 2, W * (i + 1) - x + 3 + (W * i / 3 - 1) * u);
        groups[i]->setCenter(Point{offsetTranslatedToRingView(c), groups[i]->center().y});
        iconImageViews_[i]->setCenter(
            Point{c + kLittleRingDiameter / 2, iconImageViews_[i]->center().y});
        groups[i]->setPercentage(u, 0, false);
    }
    const double scale = WUScreen::scale();
    for (int i = 0; i < 3; ++i) {
        const double pageX = W * (i + 1) - x;
        Rect title = titleLabels_[i]->frame();
        title.origin.x = pageX + 3;
        titleLabels_[i]->setFrame(title);
        Rect description = descriptionLabels_[i]->frame();
        // Descriptions travel 1.33 times as fast as titles, so they trail on the way in and line
        // up at the margin when pageX is 0. At pageX 78 the title is at 81 and the description at
        // 106.24 before rounding to the pixel grid.
        description.origin.x = WURoundToViewScale(kDescriptionSpeed * pageX + kSideMargin, scale);
        descriptionLabels_[i]->setFrame(description);
    }
}

void RGGSIntroViewController::scrollViewDidEndDecelerating(WUScrollView& scrollView) {
    const double W = view()->bounds().size.width;
    if (W <= 0)
        return;
    const int page =
        int(std::roundf(float((scrollView.contentOffset().x + scrollView.contentInset.left) / W)));
    // Bouncing past either end can give a page outside the range, so the value shown is clamped.
    const int shown = std::clamp(page, 0, kNumberOfPages - 1);
    pageControl_->setCurrentPage(shown);
    pageControl_->currentPageIndicatorTintColor = indicatorColorOfPage(shown);
    const auto& groups = littleRingsView_->ringGroups();
    // Settling on page 2 fills ring 1, and page 3 fills rings 2 and 1. Ring 0 is left alone, as
    // scrolling has already filled it by then.
    if (page == 2 || page == 3)
        for (int i = page - 1; i >= 1; --i)
            groups[i]->setPercentage(1.0, 0, true);
    // Rings whose page is still to come go back to a quarter: all three on page 0, rings 1 and 2
    // on page 1, ring 2 on page 2. The max keeps a negative page from indexing before the first
    // group.
    if (page <= 2)
        for (int i = std::max(page, 0); i <= 2; ++i)
            groups[i]->setPercentage(kRestingFill, 0, false);
}

void RGGSIntroViewController::_changedPageIndex() {
    const double W = view()->bounds().size.width;
    // The negative top inset is the resting y of the content, so changing page does not shift it
    // vertically.
    scrollView_->setContentOffset(
        Point{W * pageControl_->currentPage(), -scrollView_->contentInset.top}, true);
    scrollViewDidEndDecelerating(*scrollView_);
}

std::string RGGSIntroViewController::standTitle() const {
    return RGLocalizedString(
        "Stand" + VTHealthStore::vgui_localizationStringSuffixForWheelchairUser(wheelchairUser_),
        "");
}
std::string RGGSIntroViewController::standDescription() const {
    return RGLocalizedString(
        "STAND_DESCRIPTION" +
            VTHealthStore::vgui_localizationStringSuffixForWheelchairUser(wheelchairUser_),
        "");
}
std::string RGGSIntroViewController::exerciseDescription() const {
    const std::string format = RGLocalizedString(
        "EXERCISE_DESCRIPTION" +
            VTHealthStore::vgui_localizationStringSuffixForWheelchairUser(wheelchairUser_),
        "");
    // The minutes are formatted as a number and filled into the text, so a translation can place
    // them where it needs to.
    return RGLocalizedFormat::fill(format,
                                   {VGUIFormattingManager::stringWithNumber(kExerciseMinutes, 1)});
}

void RGGSIntroViewController::wheelchairUseCharacteristicCache(VTWheelchairUseCharacteristicCache&,
                                                               bool wheelchairUsageDidChange) {
    // The cache calls on its own queue.
    std::weak_ptr<WUViewController> weak = weak_from_this();
    // The hop also means that a callback arriving while viewDidLoad is still running is handled
    // after the labels exist.
    MainQueue::shared()->async([weak, wheelchairUsageDidChange] {
        if (auto intro = std::static_pointer_cast<RGGSIntroViewController>(weak.lock()))
            intro->setWheelchairUser(wheelchairUsageDidChange);
    });
}

void RGGSIntroViewController::setWheelchairUser(bool wheelchairUser) {
    if (wheelchairUser == wheelchairUser_)
        return;
    wheelchairUser_ = wheelchairUser;
    updateTextForWheelchairUseChange();
}

// The move title and description do not depend on the flag and are left alone. The shared text
// size must be worked out again because the new strings may need a smaller one, and layout follows
// since the title's height sets where the descriptions start.
void RGGSIntroViewController::updateTextForWheelchairUseChange() {
    titleLabels_[kStand]->setText(standTitle());
    descriptionLabels_[kStand]->setText(standDescription());
    descriptionLabels_[kExercise]->setText(exerciseDescription());
    adjustDescriptionLabelsTextToFit();
    view()->setNeedsLayout();
}

void RGGSIntroViewController::gettingStartedSummaryViewContinueButtonTapped(
    RGGSGettingStartedSummaryView&) {
    if (auto d = delegate_.lock())
        d->viewControllerDidFinishGettingStartedFlow(*this);
}

} // namespace ringdial
