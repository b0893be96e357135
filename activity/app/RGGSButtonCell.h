#pragma once

#include "platform/ui/toolkit/ZUICTableViewCell.h"

namespace ringdial {

// A row whose text is centred: the "OK" and "Skip" rows of the metric pickers.
class RGGSButtonCell : public platform::ui::ZUICTableViewCell {
public:
    using ZUICTableViewCell::ZUICTableViewCell;
    std::string className() const override { return "RGGSButtonCell"; }
    void layoutSubviews() override;
};

} // namespace ringdial
