#pragma once

#include "activity/app/RGOdometerDigitView.h"
#include "platform/ui/WUView.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ringdial {

// A whole number whose small rises (1 to 3, same digit count) roll digit by digit, each step
// slower than the last; any other change builds the number again and slides it in.
class RGOdometerNumberView : public platform::ui::WUView {
public:
    static constexpr double kDigitStagger = 0.05;
    static constexpr double kShiftDuration = 0.5;
    static constexpr unsigned kLargestRoll = 3;
    // Below this the digits are unreadable, and a formula that kept going would reach 0.
    static constexpr float kSmallestFontSize = 8;

    RGOdometerNumberView();
    std::string className() const override { return "RGOdometerNumberView"; }

    static float fontSizeForOdometerNumberOfDigits(unsigned digits);

    platform::ui::WUFont font = platform::ui::WUFont::systemFontOfSize(16);
    platform::ui::WUFont monoSpaceDescriptor = platform::ui::WUFont::systemFontOfSize(16);
    // Handed to the digits; the view itself stays clear.
    platform::ui::WUColor digitBackgroundColor = platform::ui::WUColor::clear();
    platform::ui::WUColor textColor = platform::ui::WUColor::white();
    platform::ui::WUTextAlignment textAlignment = platform::ui::WUTextAlignment::Natural;
    uint32_t currentNumber() const { return currentNumber_; }
    unsigned numberOfDigits() const { return numberOfDigits_; }
    bool isAnimating() const { return isAnimating_; }
    // Units first.
    const std::vector<std::shared_ptr<RGOdometerDigitView>>& digitViews() const {
        return currentLabelsArray_;
    }

    void changePresentedNumberTo(uint32_t number, bool animated);
    void presentNumber(uint32_t number, bool animated);
    void animatePresentedNumberAfterDelay(double delay);
    void resetNumber();
    platform::ui::Size sizeForNumber(uint32_t number) const;
    void resizeForNumber(uint32_t number);
    platform::ui::Size sizeThatFits(platform::ui::Size size) const override;

private:
    void _resizeIfNeededForNumber(uint32_t number);
    static unsigned _numberOfDigitsInNumber(uint32_t number);
    void _animateOdometerStyleFromNumber(uint32_t from, uint32_t to);
    void _animateNextIteration();
    void _addLabelAndMoveRight();
    void _removeLabelAndMoveLeft();
    void _spaceDigitsEvenly();
    void _clearComponentLabels();
    std::vector<std::shared_ptr<RGOdometerDigitView>> _buildComponentLabelsForNumber(uint32_t n);
    void _animateLabelsSequentiallyInAfterDelay(double delay);
    std::shared_ptr<RGOdometerDigitView> _odometerLabelWithDigitString(const std::string& digit);
    // Units first; "0" for 0.
    static std::vector<std::string> digitStrings(uint32_t number);

    uint32_t fromNumber_ = 0, toNumber_ = 0;
    const unsigned direction_ = RGOdometerDigitView::kDirectionUp;
    bool isAnimating_ = false;
    bool shouldPresentNumber_ = false;
    std::vector<std::shared_ptr<RGOdometerDigitView>> currentLabelsArray_;
    uint32_t currentNumber_ = 0;
    unsigned numberOfDigits_ = 0;
};

} // namespace ringdial
