#pragma once

#include "platform/ui/WUView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class ZUICActionController;
class ZUICStatusBarItem;
class ZUICNavigationController;

// Owns a view made on first use, and hears when it appears, disappears and is laid out.
class WUViewController : public std::enable_shared_from_this<WUViewController> {
public:
    WUViewController();
    virtual ~WUViewController();
    virtual std::string className() const { return "WUViewController"; }

    const std::shared_ptr<WUView>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<WUView> view);

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void willMoveToParentViewController(WUViewController* parent) {}
    virtual void didMoveToParentViewController(WUViewController* parent) {}

    // Appearance as a container passes it on: will, then did.
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool appearing, bool animated);

    void addChildViewController(std::shared_ptr<WUViewController> child);
    void removeFromParentViewController();
    const std::vector<std::shared_ptr<WUViewController>>& childViewControllers() const {
        return children_;
    }
    WUViewController* parentViewController() const { return parent_; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }

    // Shown over this controller, full screen, in the same window.
    void presentViewController(std::shared_ptr<WUViewController> controller, bool animated,
                               std::function<void()> completion = {});
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    const std::shared_ptr<WUViewController>& presentedViewController() const { return presented_; }
    WUViewController* presentingViewController() const { return presenting_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    bool isBeingPresented() const { return beingPresented_; }

    // The hard-press menu, asked for only when the controller says it can give one.
    virtual bool canProvideActionController() const { return false; }
    virtual std::shared_ptr<ZUICActionController> actionController() { return nullptr; }

    ZUICNavigationController* navigationController() const;
    ZUICStatusBarItem& zuic_applicationStatusBarItem();

    std::string title;
    bool prefersStatusBarHidden = false;
    bool automaticallyAdjustsScrollViewInsets = true;
    bool statusBarNavUIDisabled = false;
    void setStatusBarNavUIDisabled(bool disabled) { statusBarNavUIDisabled = disabled; }

private:
    friend class ZUICNavigationController;

    std::shared_ptr<WUView> view_;
    std::vector<std::shared_ptr<WUViewController>> children_;
    WUViewController* parent_ = nullptr;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
    std::shared_ptr<WUViewController> presented_;
    WUViewController* presenting_ = nullptr;
    bool beingDismissed_ = false;
    bool beingPresented_ = false;
    std::unique_ptr<ZUICStatusBarItem> statusBarItem_;
};

} // namespace platform::ui
