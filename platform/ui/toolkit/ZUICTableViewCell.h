#pragma once

#include "platform/ui/toolkit/WUTableViewCell.h"

namespace platform::ui {

// The toolkit's cell: the watch's look (white text on black, no selection colour).
class ZUICTableViewCell : public WUTableViewCell {
public:
    explicit ZUICTableViewCell(WUTableViewCellStyle style = WUTableViewCellStyle::Default,
                               std::string reuseIdentifier = {})
        : WUTableViewCell(style, std::move(reuseIdentifier)) {
        selectionStyle = WUTableViewCellSelectionStyle::None;
        textLabel().textColor = WUColor::white();
    }
    std::string className() const override { return "ZUICTableViewCell"; }
};

} // namespace platform::ui
