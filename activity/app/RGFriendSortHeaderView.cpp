/*
 * Draws the header tile of the friends list, a thin separator above a two-line label.
 * setSortHeaderTitle composes the coloured text and asks for a new layout, because layoutSubviews
 * derives the label's height from that text.
 */
#include "activity/app/RGFriendSortHeaderView.h"

#include "activity/app/RGDayTotalTileLook.h"
#include "activity/app/RGLocalizedString.h"

namespace ringdial {

using namespace platform::ui;

RGFriendSortHeaderView::RGFriendSortHeaderView(Rect frame) : VGUITileView(frame) {
    for (unsigned state : {0u, 1u, 2u})
        setBackgroundColorForState(WUColor::black(), state);
    separator_ = std::make_shared<WUView>(Rect{{0, 0}, {frame.size.width, 1}});
    separator_->setBackgroundColor(WUColor{62.0 / 255, 62.0 / 255, 62.0 / 255, 1});
    addSubview(separator_);
    titleLabel_ = std::make_shared<WULabel>();
    titleLabel_->numberOfLines = 2;
    titleLabel_->font = WUFont::systemFontOfSize(12);
    addSubview(titleLabel_);
}

void RGFriendSortHeaderView::setSortHeaderTitle(const std::string& title, const WUColor& color) {
    JXTextAttributes grey;
    grey.foregroundColor = WUColor{0.75, 0.75, 0.75, 1};
    // The newline belongs to the grey run, so the mode's name starts the second line in its own
    // colour. With numberOfLines at 2, a long name gets no third line.
    JXAttributedString text(
        RGDayTotalTileLook::localizedUppercaseString(RGLocalizedString("SORTED_BY", "Sorted by")) +
            "\n",
        grey);
    JXTextAttributes key;
    key.foregroundColor = color;
    text.appendAttributedString(
        JXAttributedString(RGDayTotalTileLook::localizedUppercaseString(title), key));
    titleLabel_->setAttributedText(text);
    setNeedsLayout();
}

void RGFriendSortHeaderView::layoutSubviews() {
    VGUITileView::layoutSubviews();
    const double width = bounds().size.width;
    separator_->setFrame({{0, 0}, {width, 0.5}});
    // Two points stay free on either side: a tile 156 wide gives a label 152 wide, from 2 to 154.
    const Size fitted = titleLabel_->sizeThatFits({width - 4, -1});
    titleLabel_->setFrame({{2, 5}, {width - 4, fitted.height}});
}

} // namespace ringdial
