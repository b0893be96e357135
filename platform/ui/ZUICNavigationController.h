/*
 * A container controller that owns an ordered stack of child controllers and shows the last one.
 * Every call that changes the stack carries an animated flag, which lastTransitionAnimated() lets
 * callers read back. A delegate can be told which controller is now shown. The class overrides the
 * appearance callbacks of its own base class too, since it is itself a controller that can come
 * and go.
 */
#pragma once

#include "platform/ui/WUViewController.h"

#include <memory>
#include <vector>

namespace platform::ui {

class ZUICNavigationController;

class ZUICNavigationControllerDelegate {
public:
    virtual ~ZUICNavigationControllerDelegate() = default;
    // Both controllers come as references, so they are never null, but the delegate gets no
    // ownership through them.
    virtual void navigationControllerDidShowViewController(ZUICNavigationController& nav,
                                                           WUViewController& shown,
                                                           bool animated) = 0;
};

// A stack of controllers; the top one's view fills this controller's view. Transitions end at
// once; whether one was asked animated is kept.
class ZUICNavigationController : public WUViewController {
public:
    explicit ZUICNavigationController(std::shared_ptr<WUViewController> root = nullptr);
    std::string className() const override { return "ZUICNavigationController"; }

    // This is the live vector, not a copy: copy it before pushing or popping inside a loop over
    // it, since a change can invalidate the iterators.
    const std::vector<std::shared_ptr<WUViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<WUViewController>> controllers,
                            bool animated);
    void pushViewController(std::shared_ptr<WUViewController> controller, bool animated);
    std::shared_ptr<WUViewController> popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);

    // A plain pointer keeps nothing alive, so don't hold it past a change of the stack.
    WUViewController* topViewController() const;
    WUViewController* visibleViewController() const;
    bool lastTransitionAnimated() const { return lastAnimated_; }
    bool navigationBarHidden = true;
    // Weak, so setting a delegate doesn't keep it alive; someone else must own it.
    std::weak_ptr<ZUICNavigationControllerDelegate> delegate;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLoad() override;

private:
    // Swaps the shown top from `from` to the current top, telling both.
    void transition(const std::shared_ptr<WUViewController>& from, bool animated);
    bool onScreen() const;

    // Shared ownership: a controller lives at least as long as it is on the stack.
    std::vector<std::shared_ptr<WUViewController>> stack_;
    bool appeared_ = false;
    bool lastAnimated_ = false;
};

} // namespace platform::ui
