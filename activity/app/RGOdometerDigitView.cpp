/*
 * Shows one digit as a label inside a clipped view and rolls it to another digit in three steps. A
 * prepare call puts the incoming label just outside the view and works out both end frames,
 * moveToNext applies those frames inside the caller's animation, and cleanupMoveToNext drops the
 * old label and makes the new one current. prepareWithDigitString has to come first, as it creates
 * the visible label and gives the view its size.
 */
#include "activity/app/RGOdometerDigitView.h"

namespace ringdial {

using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::WULabel;
using platform::ui::WUView;

// Clipping hides the incoming label before a roll and the outgoing one after it, as both then lie
// a full height away.
RGOdometerDigitView::RGOdometerDigitView(Rect frame) : WUView(frame) {
    setClipsToBounds(true);
}

std::string RGOdometerDigitView::digitString(int digit) {
    return platform::JXNumberFormatter::localizedStringFromNumber(
        digit, platform::JXNumberFormatterStyle::None);
}

platform::JXNumberFormatter& RGOdometerDigitView::numberFormatter() {
    if (!numberFormatter_)
        numberFormatter_ = std::make_unique<platform::JXNumberFormatter>();
    return *numberFormatter_;
}

// Colours and alignment are copied once, when the factory is made, so changing them later does not
// reach it; only the font is refreshed.
RGCustomLabelFactory& RGOdometerDigitView::labelFactory() {
    if (!labelFactory_) {
        labelFactory_ = std::make_unique<RGCustomLabelFactory>();
        labelFactory_->backgroundColor = labelBackgroundColor;
        labelFactory_->textColor = textColor;
        labelFactory_->textAlignment = textAlignment;
    }
    labelFactory_->font = font;
    return *labelFactory_;
}

std::shared_ptr<WULabel> RGOdometerDigitView::_newOdometerLabel() const {
    auto label = std::make_shared<WULabel>();
    label->setBackgroundColor(labelBackgroundColor);
    label->font = font;
    label->textColor = textColor;
    label->textAlignment = textAlignment;
    return label;
}

void RGOdometerDigitView::setSizeKeepingOrigin(Size size) {
    setFrame({frame().origin, size});
}

void RGOdometerDigitView::prepareWithDigitString(const std::string& digit) {
    auto label = _newOdometerLabel();
    label->setText(digit);
    label->setFrame({bounds().origin, label->intrinsicContentSize()});
    addSubview(label);
    setSizeKeepingOrigin(label->frame().size);
    currentVisibleLabel_ = label;
}

void RGOdometerDigitView::animateDigitInFromBottomWithDelay(double delay) {
    if (!currentVisibleLabel_)
        return;
    auto label = currentVisibleLabel_;
    // The resting frame is saved before the label is moved below the bottom edge, because the
    // slide has to end there. The fade lasts twice as long as the slide.
    const Rect home = label->frame();
    label->setFrame({{home.origin.x, bounds().size.height}, home.size});
    label->setAlpha(0);
    WUView::animateWithDuration(kSlideInDuration, delay, 0, [&] { label->setFrame(home); });
    WUView::animateWithDuration(kFadeInDuration, delay,
                                platform::ui::WUViewAnimationOptionCurveEaseOut,
                                [&] { label->setAlpha(1); });
}

int RGOdometerDigitView::_getCurrentVisibleDigit() {
    if (!currentVisibleLabel_)
        return 0;
    // The text was written in the user's locale, so it is read back with a number formatter. No
    // label, or text that does not parse, counts as 0.
    const auto number = numberFormatter().numberFromString(currentVisibleLabel_->text);
    return number ? int(*number) : 0;
}

void RGOdometerDigitView::prepareMoveToNext(unsigned direction) {
    prepareLabelsForMoveToDigit((_getCurrentVisibleDigit() + 1) % 10, direction);
}

void RGOdometerDigitView::prepareMoveToPrevious(unsigned direction) {
    // Adding 9 steps back by one without going negative: 0 becomes 9 and 5 becomes 4.
    prepareLabelsForMoveToDigit((_getCurrentVisibleDigit() + 9) % 10, direction);
}

void RGOdometerDigitView::prepareLabelsForMoveToDigit(int digit, unsigned direction) {
    oldLabel_ = currentVisibleLabel_;
    const Rect old = oldLabel_ ? oldLabel_->frame() : Rect{bounds().origin, {}};
    newLabel_ = labelFactory().labelForKey(digitString(digit));
    addSubview(newLabel_);
    // For an old label at y 0 with height 20 and an upward roll, offset is -20: the new label
    // starts at 20 and the old one ends at -20. Direction 0 mirrors this, with the new label
    // coming from above.
    const double offset = direction != 0 ? -old.size.height : old.size.height;
    const Size size = newLabel_->intrinsicContentSize();
    newLabel_->setFrame({{old.origin.x, old.origin.y - offset}, size});
    oldLabelNewFrame_ = {{old.origin.x, old.origin.y + offset}, old.size};
    newLabelNewFrame_ = {old.origin, size};
}

void RGOdometerDigitView::moveToNext() {
    if (oldLabel_)
        oldLabel_->setFrame(oldLabelNewFrame_);
    if (newLabel_) {
        newLabel_->setFrame(newLabelNewFrame_);
        // The view takes the new label's size within the same animation, so neighbours can be
        // spaced by it right after.
        setSizeKeepingOrigin(newLabel_->frame().size);
    }
}

void RGOdometerDigitView::cleanupMoveToNext() {
    // A cached label may come back as the new one: only a different label leaves.
    if (oldLabel_ && oldLabel_ != newLabel_)
        oldLabel_->removeFromSuperview();
    if (newLabel_)
        currentVisibleLabel_ = newLabel_;
    oldLabel_.reset();
    newLabel_.reset();
}

} // namespace ringdial
