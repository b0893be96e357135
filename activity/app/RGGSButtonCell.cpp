/*
 * Centres the row's text label in the content view after the base class layout.
 */
#include "activity/app/RGGSButtonCell.h"

namespace ringdial {

void RGGSButtonCell::layoutSubviews() {
    ZUICTableViewCell::layoutSubviews();
    const auto content = contentView().bounds().size;
    textLabel().setCenter({content.width / 2, content.height / 2});
}

} // namespace ringdial
