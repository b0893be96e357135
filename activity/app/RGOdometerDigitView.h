#pragma once

#include "activity/app/RGCustomLabelFactory.h"
#include "platform/foundation/JXNumberFormatter.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUView.h"

#include <memory>
#include <string>

namespace ringdial {

// One digit of a rolling number: it shows a label and rolls to the next or previous digit by
// moving a new label in while the old one leaves.
class RGOdometerDigitView : public platform::ui::WUView {
public:
    // The new digit comes from below and the old one leaves upward.
    static constexpr unsigned kDirectionUp = 1;
    static constexpr double kSlideInDuration = 0.5;
    static constexpr double kFadeInDuration = 1.0;

    explicit RGOdometerDigitView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGOdometerDigitView"; }

    platform::ui::WUFont font = platform::ui::WUFont::systemFontOfSize(16);
    platform::ui::WUColor labelBackgroundColor = platform::ui::WUColor::clear();
    platform::ui::WUColor textColor = platform::ui::WUColor::white();
    platform::ui::WUTextAlignment textAlignment = platform::ui::WUTextAlignment::Natural;
    platform::JXNumberFormatter& numberFormatter();
    // Takes this view's font on every access.
    RGCustomLabelFactory& labelFactory();

    const std::shared_ptr<platform::ui::WULabel>& currentVisibleLabel() const {
        return currentVisibleLabel_;
    }
    void prepareWithDigitString(const std::string& digit);
    void animateDigitInFromBottomWithDelay(double delay);
    void prepareMoveToNext(unsigned direction);
    void prepareMoveToPrevious(unsigned direction);
    void prepareLabelsForMoveToDigit(int digit, unsigned direction);
    // Inside the roll's animation.
    void moveToNext();
    void cleanupMoveToNext();

    static std::string digitString(int digit);

private:
    std::shared_ptr<platform::ui::WULabel> _newOdometerLabel() const;
    int _getCurrentVisibleDigit();
    void setSizeKeepingOrigin(platform::ui::Size size);

    std::shared_ptr<platform::ui::WULabel> currentVisibleLabel_, oldLabel_, newLabel_;
    platform::ui::Rect oldLabelNewFrame_, newLabelNewFrame_;
    std::unique_ptr<platform::JXNumberFormatter> numberFormatter_;
    std::unique_ptr<RGCustomLabelFactory> labelFactory_;
};

} // namespace ringdial
