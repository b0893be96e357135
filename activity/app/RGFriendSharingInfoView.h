#pragma once

#include "platform/health/RQFriend.h"
#include "platform/ui/JXTextAttributes.h"
#include "platform/ui/WUButton.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <memory>
#include <optional>
#include <string>

namespace ringdial {

// The last tile of a friend's page: how long the two have shared, and a button that writes
// to the friend. The button is one for the process; the newest tile holds it.
class RGFriendSharingInfoView : public platform::ui::VGUITileView {
public:
    explicit RGFriendSharingInfoView(platform::ui::Rect frame = {});
    ~RGFriendSharingInfoView() override;
    std::string className() const override { return "RGFriendSharingInfoView"; }

    void setFriend(const RQFriend& friendRecord);
    void setDemoDataEnabled(bool enabled) { demoDataEnabled_ = enabled; }
    void setEasing(double) {}
    const std::shared_ptr<platform::ui::WULabel>& sharingLabel() const { return sharingLabel_; }

    static platform::ui::Size sizeThatFitsWithFriend(const RQFriend& friendRecord,
                                                     platform::ui::Size size);
    static const std::shared_ptr<platform::ui::ZUICButton>& _messageButton();
    static const platform::ui::JXTextAttributes& _infoStrAttributes();
    // How long the wearer and the friend have shared their activity, when it is known.
    static std::optional<std::string> sharingDurationText(const RQFriend& friendRecord);

    void _actionCellTapped();
    void _openMessagesAppIfRequired();
    void layoutSubviews() override;

private:
    std::optional<RQFriend> friend_;
    std::optional<std::string> infoText_;
    std::shared_ptr<platform::ui::WULabel> sharingLabel_;
    double infoTextPadding_ = 3;
    bool demoDataEnabled_ = false;
};

} // namespace ringdial
