/*
 * Presents a whole number as a row of digit views, stored units first. changePresentedNumberTo
 * chooses between rebuilding the row and rolling it; a roll raises the number by one per step, and
 * each step's completion starts the next until toNumber_ is reached. A rebuild requested during a
 * step is parked in toNumber_ and shouldPresentNumber_ and carried out when that step completes.
 * currentNumber_ is the number last completed, so it lags behind during a roll.
 */
#include "activity/app/RGOdometerNumberView.h"

#include "platform/ui/WUScreen.h"

#include <algorithm>
#include <cmath>

namespace ringdial {

using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::WUScreen;
using platform::ui::WUView;

RGOdometerNumberView::RGOdometerNumberView() : WUView(Rect{}) {}

float RGOdometerNumberView::fontSizeForOdometerNumberOfDigits(unsigned digits) {
    const bool large = WUScreen::zuic_deviceVariant() == 1;
    const float base = large ? 52 : 47;
    const float perDigit = large ? 8 : 11;
    // Four digits give 52 - 8 = 44 on the large variant and 47 - 11 = 36 otherwise. Seven digits
    // on the smaller one would give 3 and are held at kSmallestFontSize.
    const float size = digits <= 3 ? base : base - perDigit * float(digits - 3);
    return std::max(size, kSmallestFontSize);
}

unsigned RGOdometerNumberView::_numberOfDigitsInNumber(uint32_t number) {
    // log10 of 0 is not finite, so 0 is handled apart. 999 gives 2 + 1 = 3 digits and 1000 gives 3
    // + 1 = 4.
    return number == 0 ? 1 : unsigned(std::floor(std::log10(double(number)))) + 1;
}

std::vector<std::string> RGOdometerNumberView::digitStrings(uint32_t number) {
    std::vector<std::string> digits;
    // The test comes last so that 0 still yields one digit.
    do {
        digits.push_back(RGOdometerDigitView::digitString(int(number % 10)));
        number /= 10;
    } while (number > 0);
    return digits;
}

void RGOdometerNumberView::changePresentedNumberTo(uint32_t number, bool animated) {
    // An empty row is built even for an unchanged number, otherwise 0 would not appear on first
    // use or after resetNumber.
    if (number == currentNumber_ && !currentLabelsArray_.empty())
        return;
    const unsigned digits = _numberOfDigitsInNumber(number);
    const bool digitCountChanged = digits != numberOfDigits_;
    numberOfDigits_ = digits;
    font = monoSpaceDescriptor.fontWithSize(fontSizeForOdometerNumberOfDigits(digits));
    // 12 to 15 rolls; 12 to 16 rises too far, 15 to 12 falls and 9 to 10 gains a digit, so those
    // rebuild, as does any start from 0. Testing for a fall before subtracting keeps the unsigned
    // difference from wrapping.
    if (currentNumber_ == 0 || currentNumber_ > number || number - currentNumber_ > kLargestRoll ||
        digitCountChanged) {
        presentNumber(number, animated);
        return;
    }
    // A roll is animated whatever the animated argument says; that flag matters only for a
    // rebuild.
    _animateOdometerStyleFromNumber(currentNumber_, number);
}

// Builds with the font as it stands. The font size and numberOfDigits_ are set in
// changePresentedNumberTo, not here.
void RGOdometerNumberView::presentNumber(uint32_t number, bool animated) {
    if (isAnimating_) {
        // The running step presents it when it ends.
        toNumber_ = number;
        shouldPresentNumber_ = true;
        return;
    }
    _clearComponentLabels();
    currentLabelsArray_ = _buildComponentLabelsForNumber(number);
    currentNumber_ = number;
    if (!animated)
        return; // placed and slid in by animatePresentedNumberAfterDelay
    resizeForNumber(number);
    _animateLabelsSequentiallyInAfterDelay(0);
}

void RGOdometerNumberView::animatePresentedNumberAfterDelay(double delay) {
    _animateLabelsSequentiallyInAfterDelay(delay);
}

void RGOdometerNumberView::resetNumber() {
    _clearComponentLabels();
    currentNumber_ = 0;
}

void RGOdometerNumberView::_clearComponentLabels() {
    for (const auto& digit : currentLabelsArray_)
        digit->removeFromSuperview();
    currentLabelsArray_.clear();
}

std::shared_ptr<RGOdometerDigitView>
RGOdometerNumberView::_odometerLabelWithDigitString(const std::string& digit) {
    auto view = std::make_shared<RGOdometerDigitView>();
    view->labelBackgroundColor = digitBackgroundColor;
    view->font = font;
    view->textColor = textColor;
    view->textAlignment = textAlignment;
    view->prepareWithDigitString(digit);
    return view;
}

std::vector<std::shared_ptr<RGOdometerDigitView>>
RGOdometerNumberView::_buildComponentLabelsForNumber(uint32_t number) {
    std::vector<std::shared_ptr<RGOdometerDigitView>> digits;
    for (const std::string& text : digitStrings(number)) {
        auto view = _odometerLabelWithDigitString(text);
        addSubview(view);
        digits.push_back(view);
    }
    return digits;
}

void RGOdometerNumberView::_spaceDigitsEvenly() {
    double x = bounds().origin.x;
    // Units are stored first, so walking backwards lays out the most significant digit at the
    // left.
    for (auto it = currentLabelsArray_.rbegin(); it != currentLabelsArray_.rend(); ++it) {
        const Size size = (*it)->frame().size;
        (*it)->setFrame({{x, bounds().origin.y}, size});
        x += size.width;
    }
}

void RGOdometerNumberView::_animateLabelsSequentiallyInAfterDelay(double delay) {
    if (currentLabelsArray_.empty())
        return;
    _spaceDigitsEvenly();
    double j = 0;
    // The leftmost digit starts first and each further one 0.05 s later: with no delay, three
    // digits start at 0, 0.05 and 0.1 s.
    for (auto it = currentLabelsArray_.rbegin(); it != currentLabelsArray_.rend(); ++it, ++j)
        (*it)->animateDigitInFromBottomWithDelay(delay + kDigitStagger * j);
}

void RGOdometerNumberView::_animateOdometerStyleFromNumber(uint32_t from, uint32_t to) {
    if (from == to)
        return;
    toNumber_ = to;
    _animateNextIteration();
}

void RGOdometerNumberView::_animateNextIteration() {
    // A parked rebuild takes precedence over the rest of the roll. The flag is cleared first so
    // that the request is carried out once.
    if (shouldPresentNumber_) {
        shouldPresentNumber_ = false;
        presentNumber(toNumber_, true);
        return;
    }
    fromNumber_ = currentNumber_;
    if (fromNumber_ >= toNumber_) {
        // The roll is over. Steps only widen the view, so the exact size is set here.
        resizeForNumber(currentNumber_);
        return;
    }
    // A target changed during a step needs no second animation: the completion reads toNumber_
    // again.
    if (isAnimating_)
        return; // the running step goes on from where it ends
    const uint32_t next = currentNumber_ + 1;
    const size_t digits = _numberOfDigitsInNumber(next);
    while (currentLabelsArray_.size() < digits)
        _addLabelAndMoveRight();
    while (currentLabelsArray_.size() > digits)
        _removeLabelAndMoveLeft();
    // Counts the digits that differ. Adding one changes a run starting at the units, so the first
    // views in the row are the ones to turn: 12 to 13 turns one, 199 to 200 turns three.
    size_t turning = 0;
    for (uint32_t a = currentNumber_, b = next; b > 0 || a > 0; a /= 10, b /= 10) {
        if (a % 10 != b % 10)
            ++turning;
    }
    turning = std::min(turning, currentLabelsArray_.size());
    std::vector<std::shared_ptr<RGOdometerDigitView>> moving(
        currentLabelsArray_.begin(), currentLabelsArray_.begin() + long(turning));
    for (const auto& digit : moving)
        digit->prepareMoveToNext(direction_);
    // Widened before the animation starts, so that a wider number has room while it rolls.
    _resizeIfNeededForNumber(next);
    std::weak_ptr<WUView> weak = weak_from_this();
    // The time depends on the distance left, which slows the roll down: 12 to 15 takes 1/3 s, then
    // 1/2 s, then 1 s.
    WUView::animateWithDuration(
        1.0 / double(toNumber_ - fromNumber_), 0,
        platform::ui::WUViewAnimationOptionBeginFromCurrentState,
        [&] {
            isAnimating_ = true;
            for (const auto& digit : moving)
                digit->moveToNext();
            // Runs after moveToNext, which may have changed digit widths, and inside the block so
            // that the shifts are animated too.
            _spaceDigitsEvenly();
        },
        [weak, moving, next](bool) {
            // The completion owns the turning digits but holds this view weakly, so the digits are
            // cleaned up even if the view is gone.
            auto self = std::static_pointer_cast<RGOdometerNumberView>(weak.lock());
            for (const auto& digit : moving)
                digit->cleanupMoveToNext();
            if (!self)
                return;
            // Both fields must be updated before going on: a stale number would repeat the step,
            // and isAnimating_ left true would stop the roll or park the rebuild again.
            self->currentNumber_ = next;
            self->isAnimating_ = false;
            self->_animateNextIteration();
        });
}

// The row grows with a leading 0 placed just left of the top digit; then every digit moves right
// by its own width. The 0 is there to be rolled to its new value.
void RGOdometerNumberView::_addLabelAndMoveRight() {
    auto view = _odometerLabelWithDigitString(RGOdometerDigitView::digitString(0));
    if (!currentLabelsArray_.empty()) {
        const Rect top = currentLabelsArray_.back()->frame();
        view->setFrame({{top.origin.x - view->frame().size.width, top.origin.y}, top.size});
    }
    currentLabelsArray_.push_back(view);
    addSubview(view);
    for (const auto& digit : currentLabelsArray_)
        digit->font = font;
    WUView::animateWithDuration(kShiftDuration, 0,
                                platform::ui::WUViewAnimationOptionBeginFromCurrentState, [&] {
                                    for (const auto& digit : currentLabelsArray_) {
                                        Rect f = digit->frame();
                                        f.origin.x += f.size.width;
                                        digit->setFrame(f);
                                    }
                                });
}

void RGOdometerNumberView::_removeLabelAndMoveLeft() {
    if (currentLabelsArray_.empty())
        return;
    WUView::animateWithDuration(kShiftDuration, 0,
                                platform::ui::WUViewAnimationOptionBeginFromCurrentState, [&] {
                                    for (const auto& digit : currentLabelsArray_) {
                                        Rect f = digit->frame();
                                        f.origin.x -= f.size.width;
                                        digit->setFrame(f);
                                    }
                                });
    // The most significant digit is last in the row, so that is the one dropped.
    currentLabelsArray_.back()->removeFromSuperview();
    currentLabelsArray_.pop_back();
}

// Measures with a scratch label and leaves the view untouched, so a number can be sized before it
// is shown. The result depends on the current font.
Size RGOdometerNumberView::sizeForNumber(uint32_t number) const {
    platform::ui::WULabel scratch;
    scratch.font = font;
    scratch.textAlignment = textAlignment;
    double width = 0, height = 0;
    for (const std::string& text : digitStrings(number)) {
        scratch.setText(text);
        const Size s = scratch.intrinsicContentSize();
        width += s.width;
        height = s.height; // the last measured is the most significant
    }
    const double scale = WUScreen::scale();
    height += std::ceil(font.descender());
    return {platform::ui::WURoundToViewScale(width, scale),
            platform::ui::WURoundToViewScale(height, scale)};
}

void RGOdometerNumberView::resizeForNumber(uint32_t number) {
    setFrame({frame().origin, sizeForNumber(number)});
    layoutIfNeeded();
}

void RGOdometerNumberView::_resizeIfNeededForNumber(uint32_t number) {
    const Size size = sizeForNumber(number);
    if (size.width > frame().size.width) {
        setFrame({frame().origin, size});
        layoutIfNeeded();
    }
}

// Unlike sizeForNumber, this adds up the digit views as they are now, so it follows the presented
// row.
Size RGOdometerNumberView::sizeThatFits(Size) const {
    if (currentLabelsArray_.empty())
        return {0, 0};
    double width = 0;
    for (const auto& digit : currentLabelsArray_)
        width += digit->frame().size.width;
    const auto& units = currentLabelsArray_.front();
    return {width, units->frame().size.height + std::ceil(units->font.descender())};
}

} // namespace ringdial
