#pragma once

#include "activity/app/RGOdometerNumberView.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUView.h"

#include <memory>
#include <string>

namespace ringdial {

// A rolling number above a small total line, for the middle of a ring.
class RGRingContentView : public platform::ui::WUView {
public:
    static constexpr double kValueRise = 24;
    static constexpr double kTotalDrop = 11;

    explicit RGRingContentView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGRingContentView"; }

    const std::shared_ptr<RGOdometerNumberView>& valueLabel() const { return valueLabel_; }
    // Does not add the new view.
    void setValueLabel(std::shared_ptr<RGOdometerNumberView> view) {
        valueLabel_ = std::move(view);
    }
    const std::string& total() const { return totalLabel_->text; }
    void setTotal(const std::string& total);
    const std::shared_ptr<platform::ui::WULabel>& totalLabel() const { return totalLabel_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<RGOdometerNumberView> valueLabel_;
    std::shared_ptr<platform::ui::WULabel> totalLabel_;
};

} // namespace ringdial
