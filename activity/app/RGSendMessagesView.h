/*
 * Declares the tile and the two settings that steer its tap: the manager that supplies the
 * recipients and the flag for demo data.
 */
#pragma once

#include "platform/health/RQFriendListSectionManager.h"
#include "platform/ui/WUButton.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <memory>

namespace ringdial {

// The friend list's last tile: one button that writes to every friend who can be written to.
class RGSendMessagesView : public platform::ui::VGUITileView {
public:
    explicit RGSendMessagesView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGSendMessagesView"; }
    void setFriendListManager(std::shared_ptr<RQFriendListSectionManager> manager) {
        manager_ = std::move(manager);
    }
    void setIsDemoDataEnabled(bool enabled) { demoDataEnabled_ = enabled; }
    bool isDemoDataEnabled() const { return demoDataEnabled_; }
    // Accepts an easing value and ignores it; the tile has nothing that depends on it.
    void setEasing(double) {}
    const std::shared_ptr<platform::ui::ZUICButton>& messageButton() const { return button_; }
    // Public, so a tap can be triggered without the button.
    void _actionCellTapped();
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::ZUICButton> button_;
    // Null until set; a tap then finds no recipients and does nothing.
    std::shared_ptr<RQFriendListSectionManager> manager_;
    bool demoDataEnabled_ = false;
};

} // namespace ringdial
