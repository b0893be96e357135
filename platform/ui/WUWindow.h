#pragma once

#include "platform/ui/WUView.h"

namespace platform::ui {

class WUViewController;

// The root of a screen: hosts the root controller's view and knows the first responder.
class WUWindow : public WUView {
public:
    explicit WUWindow(Rect frame) : WUView(frame) {}
    std::string className() const override { return "WUWindow"; }

    WUView* firstResponder() const { return firstResponder_; }
    void setFirstResponder(WUView* view) { firstResponder_ = view; }

    const std::shared_ptr<WUViewController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<WUViewController> controller);

    void layoutSubviews() override;

private:
    WUView* firstResponder_ = nullptr;
    std::shared_ptr<WUViewController> root_;
};

} // namespace platform::ui
