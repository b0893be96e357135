#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/LQLayer.h"
#include "platform/ui/WUColor.h"
#include "platform/ui/WUViewAnimation.h"
#include "platform/ui/gfx/Context.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class WUImageView;
class WUViewController;
class WUWindow;
struct WUTouch;

enum class WULayoutDirection { LeftToRight = 0, RightToLeft = 1 };

enum WUViewAutoresizing : unsigned {
    WUViewAutoresizingNone = 0,
    WUViewAutoresizingFlexibleLeftMargin = 1,
    WUViewAutoresizingFlexibleWidth = 2,
    WUViewAutoresizingFlexibleRightMargin = 4,
    WUViewAutoresizingFlexibleTopMargin = 8,
    WUViewAutoresizingFlexibleHeight = 16,
    WUViewAutoresizingFlexibleBottomMargin = 32,
};

// A node of the headless view tree. Geometry is kept as the toolkit keeps it: bounds (whose
// origin is the scroll position), centre, and a transform about the centre; frame is derived.
class WUView : public std::enable_shared_from_this<WUView> {
public:
    explicit WUView(Rect frame = {});
    virtual ~WUView();
    WUView(const WUView&) = delete;
    WUView& operator=(const WUView&) = delete;

    // The class path the UI driver finds views by.
    virtual std::string className() const { return "WUView"; }

    Rect frame() const;
    void setFrame(Rect frame);
    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds);
    Point center() const { return center_; }
    void setCenter(Point c);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& t);
    LQLayer& layer() { return *layer_; }
    const LQLayer& layer() const { return *layer_; }

    double alpha() const { return layer_->opacity; }
    void setAlpha(double a);
    bool isHidden() const { return layer_->hidden; }
    void setHidden(bool h) { layer_->hidden = h; }
    WUColor backgroundColor() const { return layer_->backgroundColor; }
    void setBackgroundColor(const WUColor& c);
    bool clipsToBounds() const { return layer_->masksToBounds; }
    void setClipsToBounds(bool clips) { layer_->masksToBounds = clips; }
    bool opaque = false;
    bool userInteractionEnabled = true;
    unsigned autoresizingMask = WUViewAutoresizingNone;
    std::string accessibilityIdentifier;
    int tag = 0;

    // Subviews, back to front.
    const std::vector<std::shared_ptr<WUView>>& subviews() const { return subviews_; }
    WUView* superview() const { return superview_; }
    void addSubview(std::shared_ptr<WUView> view);
    void insertSubviewAbove(std::shared_ptr<WUView> view, const WUView* sibling);
    void insertSubviewBelow(std::shared_ptr<WUView> view, const WUView* sibling);
    void bringSubviewToFront(const WUView* view);
    void sendSubviewToBack(const WUView* view);
    void removeFromSuperview();
    virtual void willMoveToSuperview(WUView* newSuperview);
    virtual void didMoveToSuperview() {}
    WUWindow* window() const;
    bool isDescendantOf(const WUView* ancestor) const;

    virtual void layoutSubviews() {}
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view if it asked, then its subviews, top down.
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size size) const { return bounds_.size; }
    void sizeToFit();
    virtual void drawRect(gfx::Context& ctx, Rect rect);
    void setNeedsDisplay() { ++displayRequests_; }
    int displayRequests() const { return displayRequests_; }

    // Property changes made inside `animations` move there over `duration` seconds of the
    // process clock, after `delay`; the model values change at once.
    static void animateWithDuration(double duration, double delay, unsigned options,
                                    const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = {});
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = {}) {
        animateWithDuration(duration, 0, 0, animations, std::move(completion));
    }
    // Property changes made inside `changes` take effect at once, even within an animation.
    static void performWithoutAnimation(const std::function<void()>& changes);
    // What is on screen now: the model values unless an animation is moving them.
    double presentationAlpha() const;
    Point presentationCenter() const;
    Rect presentationBounds() const;
    AffineTransform presentationTransform() const;
    WUColor presentationBackgroundColor() const;
    Rect presentationFrame() const;
    bool hasAnimations() const;
    // Stops them at their model values; their completions get finished = false.
    void removeAllAnimations();
    const std::vector<WUViewAnimation>& animations() const { return animations_; }

    // The process's layout direction, which the application sets from its locale.
    static void setUserInterfaceLayoutDirection(WULayoutDirection d);
    static WULayoutDirection userInterfaceLayoutDirection();
    bool _shouldReverseLayoutDirection() const;
    // `rect`, given for left to right, as this view lays it out in its direction.
    Rect flippedForLayoutDirection(Rect rect) const;

    // Maps this view's bounds coordinates to its superview's.
    AffineTransform transformToSuperview() const;
    Point convertPointToView(Point p, const WUView* view) const;
    Point convertPointFromView(Point p, const WUView* view) const;
    Rect convertRectToView(Rect r, const WUView* view) const;
    virtual bool pointInside(Point p) const;
    // The deepest visible, interactive view under p (in this view's coordinates).
    virtual WUView* hitTest(Point p);

    virtual void touchesBegan(WUTouch& touch);
    virtual void touchesMoved(WUTouch& touch);
    virtual void touchesEnded(WUTouch& touch);
    virtual void touchesCancelled(WUTouch& touch);

    // A turn of the crown, in revolutions; unhandled turns go up to the superview.
    virtual bool _wheelChangedWithEvent(double revolutions);

    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool isFirstResponder() const;

    // The controller whose view this is: told around each layout pass.
    WUViewController* viewController() const { return viewController_; }
    void setViewController(WUViewController* c) { viewController_ = c; }

    // Draws this view and its subtree into ctx, in its superview's coordinates.
    void render(gfx::Context& ctx) const;
    // Draws the subtree alone into an image of the view's bounds.
    std::shared_ptr<class WUImage> renderImage(double scale) const;
    std::shared_ptr<WUImageView> snapshotViewAfterScreenUpdates(bool afterUpdates);

protected:
    // Subviews in the order they are drawn: by zPosition, then as added.
    std::vector<WUView*> drawingOrder() const;
    void renderSubtree(gfx::Context& ctx) const;

private:
    void attach(std::shared_ptr<WUView> view, size_t index);
    // Out of the superview without telling this view: a move tells it once.
    void detachFromSuperview();
    void resizeSubviews(Size oldSize);
    size_t indexOf(const WUView* view) const;

    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    std::unique_ptr<LQLayer> layer_;
    std::vector<std::shared_ptr<WUView>> subviews_;
    WUView* superview_ = nullptr;
    bool needsLayout_ = true;
    int displayRequests_ = 0;
    WUViewController* viewController_ = nullptr;
    mutable std::vector<WUViewAnimation> animations_;
    std::vector<std::shared_ptr<class WUAnimationGroup>> animationGroups_;

    void animate(WUAnimatedProperty property, std::vector<double> from, std::vector<double> to);
    std::vector<double> presentation(WUAnimatedProperty property, std::vector<double> model) const;
    void pruneAnimations() const;
    AffineTransform presentationTransformToSuperview() const;
};

} // namespace platform::ui
