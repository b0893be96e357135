/*
 * Builds a black tile with one button and handles its tap. A tap asks the friend list manager for
 * the active friends, counts the use and opens the messages app with them as recipients. Demo
 * data, a missing manager or an empty list stops it before anything is counted.
 */
#include "activity/app/RGSendMessagesView.h"

#include "activity/app/RGLocalizedString.h"
#include "activity/app/RGRingdialLog.h"
#include "platform/health/RQMessages.h"
#include "platform/stats/TYClient.h"
#include "platform/ui/WUScreen.h"

namespace ringdial {

using namespace platform::ui;

namespace {
constexpr unsigned kTouchUpInside = 64;
} // namespace

RGSendMessagesView::RGSendMessagesView(Rect frame) : VGUITileView(frame) {
    // The same black for all three states, so the background does not change with them.
    for (unsigned state : {0u, 1u, 2u})
        setBackgroundColorForState(WUColor::black(), state);
    button_ = std::make_shared<ZUICButton>();
    button_->setTitle(RGLocalizedString("MESSAGE_ALL", "Message All"), 0);
    button_->setTitleColor(WUColor::white(), 0);
    // Zero lines means no limit, so a long translation wraps; layoutSubviews measures the height
    // for that reason.
    button_->titleLabel().numberOfLines = 0;
    button_->titleLabel().font = WUFont::systemFontOfSize(12);
    button_->addTarget(
        this, [this](WUControl&, unsigned) { _actionCellTapped(); }, kTouchUpInside);
    addSubview(button_);
}

void RGSendMessagesView::_actionCellTapped() {
    if (demoDataEnabled_)
        return;
    RGLog().notice("Group message all tapped on the watch. Launching to messages app with all "
                   "active friends.");
    const auto recipients =
        manager_ ? manager_->allActiveFriendsAsRecipients() : std::vector<std::string>{};
    // Also covers a tile without a manager, whose list is empty.
    if (recipients.empty())
        return;
    TYClientAddValueForScalarKey("com.velbin.Ringdial.sharing.message", 1);
    TYClientAddValueForScalarKey("com.velbin.Ringdial.sharing.message.group", 1);
    RQLaunchToMessagesWithRecipients(recipients);
}

void RGSendMessagesView::layoutSubviews() {
    VGUITileView::layoutSubviews();
    const double width = bounds().size.width;
    const double f = button_->titleLabel().sizeThatFits({width, -1}).height;
    const bool large = WUScreen::zuic_deviceVariant() == 1;
    // The button grows with its title: a text 14 high gives y 9 and height 30 on variant 1, y 6
    // and height 27 on the others.
    button_->setFrame({{0, large ? 9.0 : 6.0}, {width, f + (large ? 16 : 13)}});
}

} // namespace ringdial
