#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/WUView.h"

#include <memory>
#include <string>

namespace platform::ui {

// What a screen shows when it has nothing to show: a title over a message, centred.
class ZUICContentUnavailableView : public WUView {
public:
    explicit ZUICContentUnavailableView(Rect frame = {});
    std::string className() const override { return "ZUICContentUnavailableView"; }

    std::string title() const { return title_->text; }
    void setTitle(std::string title);
    std::string message() const { return message_->text; }
    void setMessage(std::string message);
    WULabel& titleLabel() { return *title_; }
    WULabel& messageLabel() { return *message_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<WULabel> title_ = std::make_shared<WULabel>();
    std::shared_ptr<WULabel> message_ = std::make_shared<WULabel>();
};

} // namespace platform::ui
