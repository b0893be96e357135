#include "platform/ui/WUViewController.h"

#include "platform/ui/WUScreen.h"
#include "platform/ui/WUWindow.h"
#include "platform/ui/ZUICNavigationController.h"
#include "platform/ui/ZUICStatusBarItem.h"

#include <algorithm>

namespace platform::ui {

WUViewController::WUViewController() = default;

WUViewController::~WUViewController() {
    if (view_)
        view_->setViewController(nullptr);
    for (auto& c : children_)
        c->parent_ = nullptr;
}

const std::shared_ptr<WUView>& WUViewController::view() {
    if (!view_) {
        loadView();
        if (!view_)
            setView(std::make_shared<WUView>(WUScreen::bounds()));
        viewDidLoad();
    }
    return view_;
}

void WUViewController::setView(std::shared_ptr<WUView> view) {
    if (view_)
        view_->setViewController(nullptr);
    view_ = std::move(view);
    if (view_)
        view_->setViewController(this);
}

void WUViewController::loadView() {
    setView(std::make_shared<WUView>(WUScreen::bounds()));
}

void WUViewController::beginAppearance(bool appearing, bool animated) {
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
}

void WUViewController::endAppearance(bool appearing, bool animated) {
    if (appearing)
        viewDidAppear(animated);
    else
        viewDidDisappear(animated);
}

void WUViewController::addChildViewController(std::shared_ptr<WUViewController> child) {
    if (!child || child.get() == this || child->parent_ == this)
        return;
    child->removeFromParentViewController();
    child->movingToParent_ = true;
    child->willMoveToParentViewController(this);
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void WUViewController::removeFromParentViewController() {
    WUViewController* parent = parent_;
    if (!parent)
        return;
    auto self = shared_from_this();
    movingFromParent_ = true;
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
    movingFromParent_ = false;
}

void WUViewController::presentViewController(std::shared_ptr<WUViewController> controller,
                                             bool animated, std::function<void()> completion) {
    if (!controller || presented_ || !view()->window())
        return;
    WUWindow* window = view()->window();
    presented_ = controller;
    controller->presenting_ = this;
    controller->beingPresented_ = true;
    const auto& shown = controller->view();
    shown->setFrame(window->bounds());
    beginAppearance(false, animated);
    controller->beginAppearance(true, animated);
    window->addSubview(shown);
    window->layoutIfNeeded();
    endAppearance(false, animated);
    controller->endAppearance(true, animated);
    controller->beingPresented_ = false;
    if (completion)
        completion();
}

void WUViewController::dismissViewControllerAnimated(bool animated,
                                                     std::function<void()> completion) {
    // Asked of the presented controller, it is the presenter that dismisses it.
    if (!presented_ && presenting_) {
        presenting_->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    if (!presented_)
        return;
    auto gone = presented_;
    gone->beingDismissed_ = true;
    gone->beginAppearance(false, animated);
    beginAppearance(true, animated);
    gone->view()->removeFromSuperview();
    gone->endAppearance(false, animated);
    endAppearance(true, animated);
    gone->beingDismissed_ = false;
    gone->presenting_ = nullptr;
    presented_.reset();
    if (completion)
        completion();
}

ZUICNavigationController* WUViewController::navigationController() const {
    for (WUViewController* c = parent_; c; c = c->parent_)
        if (auto* nav = dynamic_cast<ZUICNavigationController*>(c))
            return nav;
    return nullptr;
}

ZUICStatusBarItem& WUViewController::zuic_applicationStatusBarItem() {
    if (!statusBarItem_)
        statusBarItem_ = std::make_unique<ZUICStatusBarItem>();
    return *statusBarItem_;
}

} // namespace platform::ui
