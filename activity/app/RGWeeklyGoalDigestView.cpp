/*
 * Builds a rounded platter with a title, a sentence on how often the goal was met and a bar graph,
 * stacked from the top. The constructor creates the whole tree, then the factory starts listening
 * for unit changes, which rewrite the sentence through _populateDigestText. sizeThatFits measures
 * both labels and stores their heights, and layoutSubviews places everything from those stored
 * heights, so measuring has to come before layout. The goal is kept in calories and converted each
 * time the text is filled in.
 */
#include "activity/app/RGWeeklyGoalDigestView.h"

#include "activity/app/RGLocalizedFormat.h"
#include "activity/app/RGLocalizedString.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/health/VTFitnessWeek.h"
#include "platform/notify/Notify.h"
#include "platform/ui/JXAttributedString.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <chrono>
#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

const WUColor kPlatterGrey{38 / 255.0, 38 / 255.0, 38 / 255.0, 1};

double measuredHeight(const WULabel& label, double width) {
    const auto& text = label.attributedText;
    if (!text)
        return 0;
    // Rounded up so that a fractional text height does not cut into the last line.
    return std::ceil(
        text->boundingRectWithSize({width, 100000}, JXStringDrawingUsesLineFragmentOrigin)
            .size.height);
}

} // namespace

std::shared_ptr<RGWeeklyGoalDigestView> RGWeeklyGoalDigestView::initWithMostRecentWeeklyGoal(
    double goalInCalories, int64_t timesAchieved, std::vector<double> dailyTotals,
    unsigned roundedCorners, std::shared_ptr<VGUIFormattingManager> formattingManager) {
    auto view = std::make_shared<RGWeeklyGoalDigestView>(goalInCalories, timesAchieved,
                                                         std::move(dailyTotals), roundedCorners,
                                                         std::move(formattingManager));
    // Needs a shared owner for weak_from_this, which does not exist yet inside the constructor.
    view->observeUnits();
    return view;
}

RGWeeklyGoalDigestView::RGWeeklyGoalDigestView(
    double goalInCalories, int64_t timesAchieved, std::vector<double> dailyTotals,
    unsigned roundedCorners, std::shared_ptr<VGUIFormattingManager> formattingManager)
    : formatting_(std::move(formattingManager)),
      platter_(std::make_shared<DRUISAlertPlatterView>(Rect{}, roundedCorners, kPlatterGrey)),
      mostRecentWeeklyGoalInCalories_(goalInCalories), numberOfTimesAchieved_(timesAchieved) {
    addSubview(platter_);
    titleAttributes_.font = WUFont::systemFontOfSize(15);
    titleAttributes_.foregroundColor = WUColor::white();
    titleLabel_ = std::make_shared<ZUICHyphenatedLabel>();
    titleLabel_->numberOfLines = 0;
    titleLabel_->lineBreakMode = WULineBreakMode::WordWrap;
    titleLabel_->setAttributedText(JXAttributedString(
        RGLocalizedString("Weekly Summary", "Weekly Summary"), titleAttributes_));
    platter_->addSubview(titleLabel_);
    // Uses platter_ and formatting_, so both have to be set by this point.
    _populateDigestText();
    graph_ = RGWeeklyGoalGraphLayer::initWithDailyTotals(std::move(dailyTotals), goalInCalories,
                                                         VGUIMetricColors::energyColors());
    graphHost_ = std::make_shared<WUView>();
    graphHost_->userInteractionEnabled = false;
    graphHost_->layer().addSublayer(graph_);
    platter_->addSubview(graphHost_);
}

RGWeeklyGoalDigestView::~RGWeeklyGoalDigestView() {
    // A negative token means nothing was registered, so there is nothing to cancel.
    if (unitToken_ >= 0)
        notify_cancel(unitToken_);
}

void RGWeeklyGoalDigestView::observeUnits() {
    // The handler holds only a weak pointer, so the registration does not keep the view alive and
    // a late notification does nothing.
    std::weak_ptr<WUView> weak = weak_from_this();
    notify_register_dispatch(
        kVGUIFitnessUnitPreferencesDidChangeNotification, &unitToken_,
        platform::dispatch::MainQueue::shared(), [weak](int) {
            if (auto view = weak.lock())
                static_cast<RGWeeklyGoalDigestView&>(*view)._populateDigestText();
        });
}

void RGWeeklyGoalDigestView::_populateDigestText() {
    if (!digestLabel_) {
        digestAttributes_.font = WUFont::systemFontOfSize(15);
        digestAttributes_.foregroundColor = WUColor::systemGray();
        digestLabel_ = std::make_shared<ZUICHyphenatedLabel>();
        digestLabel_->numberOfLines = 0;
        digestLabel_->lineBreakMode = WULineBreakMode::WordWrap;
        platter_->addSubview(digestLabel_);
    }
    const auto now = platform::Clock::wallNow();
    const auto today = vt_startOfDateByAddingDays(0, now);
    // On the day the fitness week starts, the two dates coincide and the text speaks of last
    // week's goal. On later days they lie about a day or more apart, and it speaks of this week's.
    // The small tolerance stands in for an exact comparison of doubles.
    const double apart = std::fabs(
        std::chrono::duration<double>(today - vt_startOfFitnessWeekBeforeDate(now)).count());
    const std::string base = apart > 1.1920928955078125e-07
                                 ? "BEAT_THIS_WEEKS_%ld_TIMES_%ld_CALORIE_GOAL"
                                 : "BEAT_LAST_WEEKS_%ld_TIMES_%ld_CALORIE_GOAL";
    const std::string key = formatting_->localizationKeyForEnergyBaseKey(base);
    const double goal =
        formatting_->energyBurnedInUserUnitForCalories(mostRecentWeeklyGoalInCalories_);
    // Drops the fraction, so 512.9 shows as 512, and a non-finite goal shows as 0.
    const double whole = std::isfinite(goal) ? std::trunc(goal) : 0;
    const std::string text = RGLocalizedFormat::fill(
        RGLocalizedString(key, key),
        {VGUIFormattingManager::stringWithNumber(double(numberOfTimesAchieved_), 1),
         VGUIFormattingManager::stringWithNumber(whole, 1)});
    digestLabel_->setAttributedText(JXAttributedString(text, digestAttributes_));
    setNeedsLayout();
}

Size RGWeeklyGoalDigestView::sizeThatFits(Size size) const {
    const double W = size.width;
    titleHeight_ = measuredHeight(*titleLabel_, W - 12);
    digestHeight_ = measuredHeight(*digestLabel_, W - 12);
    // Top margin, title, 2 points of overlap, sentence, gap, graph and bottom margin: label
    // heights of 18 and 36 give 139. These figures have to match the ones in layoutSubviews.
    return {W, 15 + titleHeight_ - 2 + digestHeight_ + 14.5 + 47.5 + 10};
}

void RGWeeklyGoalDigestView::layoutSubviews() {
    const Size s = bounds().size;
    platter_->setFrame(makeRect(0, 0, s.width, s.height));
    titleLabel_->setFrame(makeRect(6, 15, s.width - 12, titleHeight_));
    digestLabel_->setFrame(
        makeRect(6, titleLabel_->frame().maxY() - 2, s.width - 12, digestHeight_));
    const Rect graph = makeRect(0, digestLabel_->frame().maxY() + 14.5, s.width, 47.5);
    graphHost_->setFrame(graph);
    // The layer's frame is relative to its host view, so it starts at 0, 0 instead of at the
    // graph's place on the platter.
    graph_->setFrame({{0, 0}, graph.size});
}

} // namespace ringdial
