#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/toolkit/WUTableViewCell.h"

#include <memory>
#include <string>

namespace ringdial {

// A wrapping grey text row of the set-up form.
class RGGSLabelCell : public platform::ui::WUTableViewCell {
public:
    explicit RGGSLabelCell(
        platform::ui::WUTableViewCellStyle style = platform::ui::WUTableViewCellStyle::Default,
        std::string reuseIdentifier = {});
    std::string className() const override { return "RGGSLabelCell"; }

    const std::string& text() const { return text_; }
    // The text it shows already changes nothing.
    void setText(const std::string& text);
    // The row height the label needs at a cell width.
    platform::ui::Size labelSizeThatFitsWidth(double width) const;
    const std::shared_ptr<platform::ui::WULabel>& label() const { return label_; }

    void layoutSubviews() override;

private:
    static constexpr double kHorizontalInset = 3;

    std::shared_ptr<platform::ui::WULabel> label_;
    std::string text_;
};

} // namespace ringdial
