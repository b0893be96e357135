#include "platform/ui/ZUICNavigationController.h"

#include <algorithm>

namespace platform::ui {

ZUICNavigationController::ZUICNavigationController(std::shared_ptr<WUViewController> root) {
    if (root)
        stack_.push_back(std::move(root));
}

void ZUICNavigationController::viewDidLoad() {
    for (auto& c : stack_)
        addChildViewController(c);
    if (auto* top = topViewController()) {
        top->view()->setFrame(view()->bounds());
        view()->addSubview(top->view());
    }
}

bool ZUICNavigationController::onScreen() const {
    return appeared_;
}

WUViewController* ZUICNavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back().get();
}

WUViewController* ZUICNavigationController::visibleViewController() const {
    WUViewController* top = topViewController();
    if (!top)
        return nullptr;
    while (top->presentedViewController())
        top = top->presentedViewController().get();
    return top;
}

void ZUICNavigationController::transition(const std::shared_ptr<WUViewController>& from,
                                          bool animated) {
    lastAnimated_ = animated;
    auto to = stack_.empty() ? nullptr : stack_.back();
    if (from == to || !isViewLoaded())
        return;
    const bool visible = onScreen();
    if (to)
        to->view(); // loaded before it hears it will appear
    if (from && visible)
        from->beginAppearance(false, animated);
    if (to && visible)
        to->beginAppearance(true, animated);
    if (from && from->isViewLoaded())
        from->view()->removeFromSuperview();
    if (to) {
        to->view()->setFrame(view()->bounds());
        view()->addSubview(to->view());
        view()->layoutIfNeeded();
    }
    if (from && visible)
        from->endAppearance(false, animated);
    if (to && visible)
        to->endAppearance(true, animated);
    if (to)
        to->movingToParent_ = false;
    if (to && visible)
        if (auto d = delegate.lock())
            d->navigationControllerDidShowViewController(*this, *to, animated);
}

void ZUICNavigationController::pushViewController(std::shared_ptr<WUViewController> controller,
                                                  bool animated) {
    if (!controller)
        return;
    auto from = stack_.empty() ? nullptr : stack_.back();
    addChildViewController(controller);
    stack_.push_back(controller);
    transition(from, animated);
    controller->didMoveToParentViewController(this);
}

std::shared_ptr<WUViewController>
ZUICNavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2)
        return nullptr;
    auto gone = stack_.back();
    stack_.pop_back();
    gone->willMoveToParentViewController(nullptr);
    gone->movingFromParent_ = true;
    transition(gone, animated);
    gone->removeFromParentViewController();
    return gone;
}

void ZUICNavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.size() < 2)
        return;
    auto from = stack_.back();
    std::vector<std::shared_ptr<WUViewController>> gone(stack_.begin() + 1, stack_.end());
    stack_.resize(1);
    from->movingFromParent_ = true;
    transition(from, animated);
    for (auto& c : gone)
        c->removeFromParentViewController();
}

void ZUICNavigationController::setViewControllers(
    std::vector<std::shared_ptr<WUViewController>> controllers, bool animated) {
    auto from = stack_.empty() ? nullptr : stack_.back();
    for (auto& c : stack_)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end())
            c->removeFromParentViewController();
    stack_ = std::move(controllers);
    for (auto& c : stack_)
        addChildViewController(c);
    transition(from, animated);
}

void ZUICNavigationController::viewWillAppear(bool animated) {
    if (auto* top = topViewController())
        top->beginAppearance(true, animated);
}

void ZUICNavigationController::viewDidAppear(bool animated) {
    appeared_ = true;
    if (auto* top = topViewController())
        top->endAppearance(true, animated);
}

void ZUICNavigationController::viewWillDisappear(bool animated) {
    if (auto* top = topViewController())
        top->beginAppearance(false, animated);
}

void ZUICNavigationController::viewDidDisappear(bool animated) {
    appeared_ = false;
    if (auto* top = topViewController())
        top->endAppearance(false, animated);
}

} // namespace platform::ui
