/*
 * Plays the introduction to the activity rings: three nested rings fill, part into a row with a
 * glyph at each, and a title and description slide up from below. viewDidLoad builds the views,
 * and viewWillLayoutSubviews keeps the glyphs in the middle until the split. playWithCompletion
 * needs the view loaded and at its final size, since it takes the labels' start positions from the
 * bounds. It then chains fillRings, a pause, _splitRingsApart and slideLabelsIn, whose last
 * animation calls the completion.
 */
#include "activity/app/RGGSActivityIntroductionAnimationViewController.h"

#include "activity/app/RGLocalizedString.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/LQMediaTimingFunction.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICResources.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <algorithm>
#include <chrono>

namespace ringdial {

using namespace platform::ui;

namespace {

constexpr double kFillDuration = 1.5;
// Each ring further out starts this much later and fills this much faster.
constexpr double kFillStagger = 0.1;
// The steps add up: the fill ends at 1.5 s and the split starts at 1.8 s together with the labels.
// The title takes 0.7 s and the description waits 0.2 s and takes 0.5 s, so both come to rest at
// about 2.5 s.
constexpr double kPauseBeforeSplit = 0.3;
constexpr double kSplitDuration = 0.5;
constexpr double kTitleSlideDuration = 0.7;
constexpr double kDescriptionSlideDuration = 0.5;
constexpr double kDescriptionSlideDelay = 0.2;
constexpr double kTitleInset = 4;
constexpr double kRingCenterY = 5;
// These double as indices into the ring groups, outermost first, so they must match the order in
// which viewDidLoad builds them.
constexpr int kMove = 0, kBrisk = 1, kStand = 2;

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}
double outerDiameter() {
    return largeVariant() ? 154 : 134;
}
double ringThickness() {
    return largeVariant() ? 17 : 15;
}
double descriptionInset() {
    return largeVariant() ? 5 : 4;
}

const VGUIMetricColors& colorsOfGroup(int group) {
    if (group == kMove)
        return VGUIMetricColors::energyColors();
    if (group == kBrisk)
        return VGUIMetricColors::briskColors();
    return VGUIMetricColors::sedentaryColors();
}

// A glyph whose image is not found still yields a view, just without picture or bounds, so the
// code that moves the three icons needs no null check. It starts transparent and is shown by the
// split.
std::shared_ptr<WUImageView> glyphView(const std::string& image, const VGUIMetricColors& colors) {
    auto glyph = ZUICResources::imageNamed(image, true);
    auto view = std::make_shared<WUImageView>(
        glyph ? glyph->_flatImageWithColor(colors.nonGradientTextColor) : nullptr);
    if (glyph)
        view->setBounds(Rect{{0, 0}, glyph->size()});
    view->setAlpha(0);
    return view;
}

// The cast is written out because a duration in fractional seconds does not convert by itself to a
// clock that counts whole ticks.
void afterOnMain(double seconds, std::function<void()> work) {
    platform::dispatch::mainQueue()->after(std::chrono::duration_cast<platform::Clock::Duration>(
                                               std::chrono::duration<double>(seconds)),
                                           std::move(work));
}

} // namespace

void RGGSActivityIntroductionAnimationViewController::viewDidLoad() {
    view()->setBackgroundColor(WUColor::black());
    std::vector<std::shared_ptr<VTRingGroupController>> groups;
    for (int g = 0; g < 3; ++g) {
        auto group = std::make_shared<VTRingGroupController>(1);
        group->setCenter(Point{0, kRingCenterY});
        // Each step inward takes one thickness off both sides, so the rings nest edge to edge:
        // 154, 120 and 86 on the large variant, 134, 104 and 74 otherwise.
        group->setDiameter(outerDiameter() - 2 * g * ringThickness());
        group->setThickness(ringThickness());
        group->setTopColorBottomColor(colorsOfGroup(g).gradientDarkColor,
                                      colorsOfGroup(g).gradientLightColor, 0);
        groups.push_back(group);
    }
    ringsView_ = std::make_shared<VTRingsView>(groups, 1);
    ringsView_->setPaused(true);
    view()->addSubview(ringsView_);

    moveIcon_ = glyphView("arrow_move_sm", colorsOfGroup(kMove));
    briskIcon_ = glyphView("arrow_exercise_sm", colorsOfGroup(kBrisk));
    standIcon_ = glyphView("arrow_stand_sm", colorsOfGroup(kStand));
    for (const auto& icon : {moveIcon_, briskIcon_, standIcon_})
        view()->addSubview(icon);
    threeRingGlyphsMoved_ = false;

    titleLabel_ = std::make_shared<WULabel>();
    titleLabel_->font = WUFont::systemFontOfSize(largeVariant() ? 36.5 : 31);
    titleLabel_->setText(RGLocalizedString("Activity", "Activity"));
    titleLabel_->textColor = WUColor{0.9, 0.9, 0.9, 1};
    view()->addSubview(titleLabel_);

    descriptionLabel_ = std::make_shared<WULabel>();
    descriptionLabel_->font = WUFont::systemFontOfSize(largeVariant() ? 16 : 15);
    descriptionLabel_->textColor = WUColor::white();
    descriptionLabel_->numberOfLines = 0;
    descriptionLabel_->textAlignment = WUTextAlignment::Natural;
    descriptionLabel_->setText(
        RGLocalizedString("Live a better day by achieving 3 daily fitness goals.",
                          "Live a better day by achieving 3 daily fitness goals."));
    view()->addSubview(descriptionLabel_);
}

void RGGSActivityIntroductionAnimationViewController::viewWillLayoutSubviews() {
    const Rect bounds = view()->bounds();
    ringsView_->setFrame(bounds);
    // Once the split has sent the glyphs to their places in the row, a later layout pass must not
    // pull them back to the middle.
    if (threeRingGlyphsMoved_)
        return;
    const Point middle{bounds.size.width / 2, bounds.size.height / 2};
    for (const auto& icon : {moveIcon_, briskIcon_, standIcon_})
        icon->setCenter(middle);
}

void RGGSActivityIntroductionAnimationViewController::playWithCompletion(
    std::function<void()> completion) {
    const double W = view()->bounds().size.width;
    const double H = view()->bounds().size.height;
    const double m = descriptionInset();

    titleLabel_->sizeToFit();
    double w = titleLabel_->bounds().size.width;
    const double h = titleLabel_->bounds().size.height;
    // A title too wide for the view is cut to the room left and its font shrinks to fit: in a view
    // 156 wide, a title of 160 gets 152.
    if (w > W - kTitleInset) {
        titleLabel_->adjustsFontSizeToFitWidth = true;
        w = W - kTitleInset;
    }
    const bool reversed = view()->_shouldReverseLayoutDirection();
    // Right to left, the inset is kept at the right edge: with a view 156 wide and a title of 100,
    // x is 156 - 4 - 100 = 52.
    const double titleX = reversed ? W - kTitleInset - w : kTitleInset;
    const double descriptionX = reversed ? W - m - descriptionLabel_->bounds().size.width : m;
    // y = H puts the title just below the visible area, from where slideLabelsIn brings it up.
    titleLabel_->setFrame(Rect{{titleX, H}, {w, h}});
    descriptionLabel_->setFrame(Rect{{descriptionX, H}, {W - 5, 55}});

    // The callbacks hold the controller weakly, so a pending animation does not keep a closed page
    // alive. If the page is gone when the pause ends, the split, the slide and the completion are
    // all skipped.
    std::weak_ptr<WUViewController> weak = weak_from_this();
    // Held in a shared_ptr so that the nested callbacks pass on one function object instead of
    // copying it at each step.
    auto shared = std::make_shared<std::function<void()>>(std::move(completion));
    fillRings([weak, titleX, shared] {
        afterOnMain(kPauseBeforeSplit, [weak, titleX, shared] {
            auto self = std::static_pointer_cast<RGGSActivityIntroductionAnimationViewController>(
                weak.lock());
            if (!self)
                return;
            self->_splitRingsApart();
            self->slideLabelsIn(titleX, *shared);
        });
    });
}

// Inside out, each ring later and quicker than the one inside it, so all close at 1.5 s.
void RGGSActivityIntroductionAnimationViewController::fillRings(std::function<void()> whenClosed) {
    // A paused view would hold the fills still: they run from here.
    ringsView_->setPaused(false);
    const auto& groups = ringsView_->ringGroups();
    // The innermost ring starts at once and runs the full 1.5 s, so its end can stand for the end
    // of all three and carry the callback.
    groups[kStand]->setPercentage(1.0, 0, true, kFillDuration,
                                  VTRingGroupController::animationTimingFunction(),
                                  std::move(whenClosed));
    for (int g : {kBrisk, kMove}) {
        // The brisk ring waits 0.1 s and fills in 1.4 s, the move ring waits 0.2 s and fills in
        // 1.3 s. Taking the delay off the duration is what makes them finish together.
        const double delay = (kStand - g) * kFillStagger;
        std::weak_ptr<VTRingGroupController> group = groups[g];
        afterOnMain(delay, [group, delay] {
            if (auto ring = group.lock())
                ring->setPercentage(1.0, 0, true, kFillDuration - delay,
                                    VTRingGroupController::animationTimingFunction(), {});
        });
    }
}

void RGGSActivityIntroductionAnimationViewController::slideLabelsIn(
    double titleX, std::function<void()> completion) {
    const bool large = largeVariant();
    const double W = view()->bounds().size.width;
    // Taken from the frame playWithCompletion set, including a width cut to fit, so the slide
    // changes the position and not the size.
    const Size titleSize = titleLabel_->bounds().size;
    auto title = titleLabel_;
    WUView::animateWithDuration(kTitleSlideDuration, 0, WUViewAnimationOptionCurveEaseOut, [&] {
        title->setFrame(Rect{{titleX, large ? 75.0 : 65.0}, titleSize});
    });
    auto description = descriptionLabel_;
    const Rect resting{{descriptionInset(), large ? 110.0 : 99.0}, {W - 5, large ? 70.0 : 55.0}};
    // The completion hangs on this animation, which ends together with the title's. It runs
    // whether or not the animation finished, as the flag is ignored, and an empty function is
    // skipped.
    WUView::animateWithDuration(
        kDescriptionSlideDuration, kDescriptionSlideDelay, WUViewAnimationOptionCurveEaseOut,
        [&] { description->setFrame(resting); },
        [completion](bool) {
            if (completion)
                completion();
        });
}

void RGGSActivityIntroductionAnimationViewController::_splitRingsApart() {
    auto easeOut = LQMediaTimingFunction::functionWithName(kLQMediaTimingFunctionEaseOut);
    const Rect bounds = ringsView_->bounds();
    const auto& groups = ringsView_->ringGroups();
    const double c = groups[kMove]->presentationCenter().x;
    // Ring positions count from the middle of the rings view, glyph positions from its top left
    // corner. Subtracting half the height here and adding it back for the glyphs puts their
    // centres exactly kRowTop below the top.
    const double rowY = kRowTop - bounds.size.height / 2;

    // Both lists run from left to right and must stay in the same order, since one index picks
    // ring, glyph and slot. Reversing them swaps stand and brisk, while move keeps the middle
    // slot.
    std::vector<int> order = {kStand, kMove, kBrisk};
    std::vector<WUImageView*> glyphs = {standIcon_.get(), moveIcon_.get(), briskIcon_.get()};
    if (view()->_shouldReverseLayoutDirection()) {
        std::reverse(order.begin(), order.end());
        std::reverse(glyphs.begin(), glyphs.end());
    }
    std::vector<Point> slots;
    // With i from 0 to 2 the offsets are one step left, none and one step right of the rings'
    // common centre.
    for (int i = 0; i < 3; ++i)
        slots.push_back(Point{c + (i - 1) * kRowStep, rowY});
    for (int i = 0; i < 3; ++i)
        groups[order[i]]->addAnimation(VTGXPointPropertyAnimation::animationWithEndingGXPointValue(
                                           slots[i], kSplitDuration, easeOut),
                                       VTRingGroupPropertyType::Center);
    // Diameter and thickness are animated on the whole view rather than ring by ring, as the three
    // end up the same size in the row.
    ringsView_->addAnimation(VTFloatPropertyAnimation::animationWithEndingFloatValue(
                                 kRowRingDiameter, kSplitDuration, easeOut),
                             VTRingGroupPropertyType::Diameter);
    ringsView_->addAnimation(VTFloatPropertyAnimation::animationWithEndingFloatValue(
                                 kRowRingThickness, kSplitDuration, easeOut),
                             VTRingGroupPropertyType::Thickness);

    // Same duration as the rings' own animations, so each glyph fades in while travelling to the
    // slot of its ring.
    WUView::animateWithDuration(kSplitDuration, [&] {
        for (int i = 0; i < 3; ++i) {
            glyphs[i]->setAlpha(1);
            glyphs[i]->setCenter(
                Point{bounds.size.width / 2 + slots[i].x, bounds.size.height / 2 + slots[i].y});
        }
    });
    // From here on layout passes leave the glyphs alone.
    threeRingGlyphsMoved_ = true;
}

} // namespace ringdial
