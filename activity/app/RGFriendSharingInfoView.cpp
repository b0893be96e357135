/*
 * Shows the tile that ends a friend's page and sends its button taps on to the messages app. One
 * button serves the whole process: a new tile's constructor takes it over, and the destructor
 * gives it up if the tile still has it. setFriend keeps the friend and the optional duration text,
 * which layoutSubviews then places below the button. A tap runs through _actionCellTapped to
 * _openMessagesAppIfRequired, which reads the friend stored earlier.
 */
#include "activity/app/RGFriendSharingInfoView.h"

#include "activity/app/RGLocalizedString.h"
#include "platform/health/RQMessages.h"
#include "platform/log/Logger.h"
#include "platform/stats/TYClient.h"
#include "platform/ui/WUScreen.h"

#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

// Used both to add and to remove the button's action, since a removal has to name the event that
// was registered.
constexpr unsigned kTouchUpInside = 64;
constexpr unsigned kLineFragmentOrigin = 1;

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}
double buttonTop() {
    return largeVariant() ? 9 : 6;
}

// The sharing framework's default log.
const platform::log::Logger& sharingLog() {
    static const platform::log::Logger logger("com.velbin.ringswap", "default");
    return logger;
}

// Measures with the attributes setFriend draws with. Another font here would give the label a
// height that does not match its text.
double infoTextHeight(const std::string& text, double width) {
    const JXAttributedString s(text, RGFriendSharingInfoView::_infoStrAttributes());
    return s.boundingRectWithSize({width, -1}, kLineFragmentOrigin).size.height;
}

} // namespace

// Built on the first call and kept, so its width comes from the screen as it was then. The height
// is the title's plus a margin: a title 20 high gives 36 on the large variant and 33 otherwise.
const std::shared_ptr<ZUICButton>& RGFriendSharingInfoView::_messageButton() {
    static const std::shared_ptr<ZUICButton> button = [] {
        auto b = std::make_shared<ZUICButton>();
        b->setTitle(RGLocalizedString("SEND_MESSAGE", "Send Message"), 0);
        b->setTitleColor(WUColor::white(), 0);
        b->titleLabel().numberOfLines = 0;
        const double width = WUScreen::bounds().size.width - 2;
        const double height = b->titleLabel().sizeThatFits({width, -1}).height;
        b->setFrame({{0, 0}, {width, height + (largeVariant() ? 16 : 13)}});
        return b;
    }();
    return button;
}

const JXTextAttributes& RGFriendSharingInfoView::_infoStrAttributes() {
    static const JXTextAttributes attributes = [] {
        JXTextAttributes a;
        a.font = WUFont::systemFontOfSize(11, WUFontWeight::Medium);
        a.foregroundColor = WUColor{0.5, 0.5, 0.5, 1};
        return a;
    }();
    return attributes;
}

std::optional<std::string> RGFriendSharingInfoView::sharingDurationText(const RQFriend&) {
    // The sharing store keeps no start date of a friendship yet.
    return std::nullopt;
}

RGFriendSharingInfoView::RGFriendSharingInfoView(Rect frame) : VGUITileView(frame) {
    for (unsigned state : {0u, 1u, 2u})
        setBackgroundColorForState(WUColor::black(), state);
    const auto& button = _messageButton();
    // The shared button may still carry the action of an earlier tile, so that is cleared before
    // this tile adds its own. The new action captures a bare this, which is why the destructor has
    // to remove it.
    button->removeTarget(nullptr, kTouchUpInside);
    button->addTarget(
        this, [this](WUControl&, unsigned) { _actionCellTapped(); }, kTouchUpInside);
    addSubview(button);
    infoTextPadding_ = largeVariant() ? 4 : 3;
    sharingLabel_ = std::make_shared<WULabel>();
    sharingLabel_->numberOfLines = 0;
    sharingLabel_->textAlignment = WUTextAlignment::Natural;
    addSubview(sharingLabel_);
}

// The button outlives its tile: it must not call into one that is gone.
RGFriendSharingInfoView::~RGFriendSharingInfoView() {
    const auto& button = _messageButton();
    button->removeTarget(this, kTouchUpInside);
    // By now a newer tile may hold the button. If tile A is built, then B, and A is destroyed, the
    // superview is B and the button must stay there.
    if (button->superview() == this)
        button->removeFromSuperview();
}

void RGFriendSharingInfoView::setFriend(const RQFriend& friendRecord) {
    friend_ = friendRecord;
    infoText_ = sharingDurationText(friendRecord);
    if (infoText_)
        sharingLabel_->setAttributedText(JXAttributedString(*infoText_, _infoStrAttributes()));
    setNeedsLayout();
}

// Static, so a size can be had before a tile exists. Without a text the proposed size comes back
// unchanged. With one, a text 13 high and a button 36 high on the large variant give 31 + 13 + 36
// = 80.
Size RGFriendSharingInfoView::sizeThatFitsWithFriend(const RQFriend& friendRecord, Size size) {
    const auto text = sharingDurationText(friendRecord);
    if (!text)
        return size;
    return {size.width, (largeVariant() ? 31 : 22) + infoTextHeight(*text, size.width) +
                            _messageButton()->frame().size.height};
}

void RGFriendSharingInfoView::_actionCellTapped() {
    _openMessagesAppIfRequired();
}

void RGFriendSharingInfoView::_openMessagesAppIfRequired() {
    // The order matters: demo data stops the tap before anything is logged, counted or launched. A
    // tap with no friend, or with no destination to write to, is logged but neither counted nor
    // launched.
    if (demoDataEnabled_)
        return;
    sharingLog().notice("Send Message tapped on the watch. Launching to messages app.");
    if (!friend_ || !friend_->primaryDestinationForMessaging)
        return;
    TYClientAddValueForScalarKey("com.velbin.Ringdial.sharing.message", 1);
    TYClientAddValueForScalarKey("com.velbin.Ringdial.sharing.message.single", 1);
    RQLaunchToMessagesWithRecipients({*friend_->primaryDestinationForMessaging});
}

void RGFriendSharingInfoView::layoutSubviews() {
    VGUITileView::layoutSubviews();
    const auto& button = _messageButton();
    const double top = buttonTop();
    // A tile that has lost the button must not move it inside the tile that holds it now. Just the
    // origin changes; the size stays as _messageButton() set it.
    if (button->superview() == this)
        button->setFrame({{0, top}, button->frame().size});
    if (!infoText_)
        return;
    // The same width goes into the measurement and the frame, so the lines break as they were
    // measured.
    const double width = WUScreen::bounds().size.width - 2 * infoTextPadding_;
    sharingLabel_->setFrame({{infoTextPadding_, top + button->frame().size.height + top},
                             {width, infoTextHeight(*infoText_, width)}});
}

} // namespace ringdial
