/*
 * Declares a row view that keeps its text nowhere but in its two labels. The getters read the
 * labels back, so title() returns the upper-cased text and not the string the caller passed in.
 */
#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/ZUICHyphenatedLabel.h"

#include <memory>
#include <optional>
#include <string>

namespace ringdial {

// One row of the week's totals: a small coloured title over the value.
class RGWeeklyGoalStatsItemView : public platform::ui::WUView {
public:
    explicit RGWeeklyGoalStatsItemView(const std::string& title);
    std::string className() const override { return "RGWeeklyGoalStatsItemView"; }

    void setTitle(const std::string& title);
    const std::string& title() const { return titleLabel_->text; }
    const std::string& stringValue() const { return valueLabel_->text; }
    // Asks for no new layout, unlike setTitle: the value label's frame comes from the row's bounds
    // and the font size, not from the text.
    void setStringValue(const std::string& value) { valueLabel_->setText(value); }
    const std::optional<platform::ui::JXAttributedString>& attributedStringValue() const {
        return valueLabel_->attributedText;
    }
    // An empty optional is handed on to the label like any other value.
    void setAttributedStringValue(std::optional<platform::ui::JXAttributedString> value) {
        valueLabel_->setAttributedText(std::move(value));
    }
    platform::ui::WULabel& titleLabel() { return *titleLabel_; }
    platform::ui::WULabel& valueLabel() { return *valueLabel_; }

    platform::ui::Size sizeThatFits(platform::ui::Size size) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::ZUICHyphenatedLabel> titleLabel_;
    std::shared_ptr<platform::ui::WULabel> valueLabel_;
};

} // namespace ringdial
