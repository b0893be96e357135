#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/toolkit/WUTableViewCell.h"

#include <memory>
#include <optional>
#include <string>

namespace ringdial {

// One metric row of the personal metrics form: its title and what is known of it ("SET"
// until a value is given), side by side when they fit.
class RGGSMenuButtonCell : public platform::ui::WUTableViewCell {
public:
    explicit RGGSMenuButtonCell(
        platform::ui::WUTableViewCellStyle style = platform::ui::WUTableViewCellStyle::Default,
        std::string reuseIdentifier = {});
    std::string className() const override { return "RGGSMenuButtonCell"; }

    void setTitle(const std::string& title);
    const std::string& title() const { return title_; }
    void setMetricsValue(const std::optional<std::string>& value);
    void setShowBothLabels(bool show);
    bool showBothLabels() const { return showBothLabels_; }
    bool isSet() const { return isSet_; }
    platform::ui::WULabel& titleLabel() { return *titleLabel_; }
    platform::ui::WULabel& valueLabel() { return *valueLabel_; }
    const platform::ui::LQLayer& backgroundColorLayer() const { return *backgroundColorLayer_; }

    static double preferredHeightForTitle(const std::string& title, double cellWidth,
                                          bool showsBothLabels);
    void layoutSubviews() override;

private:
    void showUnsetValue();

    std::shared_ptr<platform::ui::WULabel> titleLabel_;
    std::shared_ptr<platform::ui::WULabel> valueLabel_;
    std::shared_ptr<platform::ui::LQLayer> backgroundColorLayer_;
    std::string title_;
    bool isSet_ = false;
    bool showBothLabels_ = true;
};

} // namespace ringdial
