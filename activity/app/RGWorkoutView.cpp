/*
 * Shows one workout as a tile with its localized name above its goal. setWorkout stores the
 * workout, rebuilds both texts and asks for layout, which then puts each label on a baseline
 * shared through RGDayTotalTileLook. The goal text comes from the formatting manager together with
 * the part of it that is the number, and that part is found again in the text to receive the
 * larger font.
 */
#include "activity/app/RGWorkoutView.h"

#include "activity/app/RGDayTotalTileLook.h"
#include "platform/ui/JXStringSearch.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

namespace ringdial {

using namespace platform::ui;

RGWorkoutView::RGWorkoutView(Rect frame)
    : VGUITileView(frame), font_(RGDayTotalTileLook::valueFont()),
      smallFont_(font_.fontByAddingFeatures({kUpperCaseSmallCaps})) {
    RGDayTotalTileLook::applyBackground(*this);
    typeLabel_ = std::make_shared<WULabel>();
    typeLabel_->font = WUFont::systemFontOfSize(WUScreen::zuic_deviceVariant() == 1 ? 13 : 12);
    typeLabel_->textColor = WUColor::white();
    typeLabel_->allowsDefaultTighteningForTruncation = true;
    typeLabel_->setBackgroundColor(RGDayTotalTileLook::tileColor());
    valueLabel_ = std::make_shared<WULabel>();
    valueLabel_->setBackgroundColor(RGDayTotalTileLook::tileColor());
    addSubview(typeLabel_);
    addSubview(valueLabel_);
    bringSubviewToFront(typeLabel_.get());
}

void RGWorkoutView::setWorkout(const VTWorkout& workout) {
    workout_ = workout;
    const std::string name = VGUILocalizedNameForActivityType(
        workout.workoutActivityType, workout.vgui_swimmingLocationType(), workout.indoorWorkout);
    typeLabel_->setText(RGDayTotalTileLook::localizedUppercaseString(name));
    typeLabel_->sizeToFit();
    valueLabel_->setAttributedText(_goalStringForWorkout(workout));
    valueLabel_->sizeToFit();
    setNeedsLayout();
}

// Without a manager both strings stay empty and the result is an empty attributed string.
JXAttributedString RGWorkoutView::_goalStringForWorkout(const VTWorkout& workout) const {
    std::string valuePart;
    std::string text =
        formatting_ ? formatting_->localizedGoalDescriptionForWorkout(workout, &valuePart, false)
                    : std::string();
    if (!valuePart.empty()) {
        const JXRange at = JXStringSearch::localizedStandardRangeOfString(text, valuePart);
        // Puts a space between number and words, on the side where the words are. With text
        // "30MIN" and value "30" the space goes in at 2, giving "30 MIN"; in a reversed layout it
        // goes in at 0, before the number.
        if (at.found())
            text.insert(_shouldReverseLayoutDirection() ? at.location : at.end(), 1, ' ');
    }
    JXTextAttributes words;
    words.font = smallFont_;
    words.foregroundColor = VGUIMetricColors::metricColorsForGoalTypeIdentifier(workout._goalType())
                                .nonGradientTextColor;
    JXAttributedString goal(text, words);
    // Searched again because the inserted space may have moved the number: in the reversed example
    // it now starts at 1, not 0. An exact search is used here, and without a match the whole text
    // keeps the small font.
    const size_t number = valuePart.empty() ? std::string::npos : text.find(valuePart);
    if (number != std::string::npos) {
        JXTextAttributes large;
        large.font = font_;
        goal.addAttributes(large, {number, valuePart.size()});
    }
    return goal;
}

void RGWorkoutView::layoutSubviews() {
    // The base class lays out first, so the label positions set here are the final ones.
    VGUITileView::layoutSubviews();
    RGDayTotalTileLook::placeLabel(*typeLabel_, *this, RGDayTotalTileLook::titleBaseline());
    RGDayTotalTileLook::placeLabel(*valueLabel_, *this, RGDayTotalTileLook::valueBaseline());
}

} // namespace ringdial
