#include "platform/ui/WUWindow.h"

#include "platform/ui/WUViewController.h"

namespace platform::ui {

void WUWindow::setRootViewController(std::shared_ptr<WUViewController> controller) {
    if (root_ == controller)
        return;
    auto old = root_;
    if (old) {
        old->beginAppearance(false, false);
        old->view()->removeFromSuperview();
        old->endAppearance(false, false);
    }
    root_ = std::move(controller);
    if (!root_)
        return;
    const auto& view = root_->view();
    view->setFrame(bounds());
    root_->beginAppearance(true, false);
    addSubview(view);
    layoutIfNeeded();
    root_->endAppearance(true, false);
}

void WUWindow::layoutSubviews() {
    if (root_ && root_->isViewLoaded())
        root_->view()->setFrame(bounds());
}

} // namespace platform::ui
