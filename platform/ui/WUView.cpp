/*
 * Keeps a tree of views with model geometry, and lets changes to that geometry animate. Each
 * animatable setter first hands the old and new values to animate(), which records an animation if
 * a transaction is open on the thread, and then stores the new model value at once. Drawing goes
 * through the presentation getters, which blend in running animations, while hit testing, layout
 * and conversion read the model. Parents own children through shared pointers and children point
 * back raw, so attach() and detachFromSuperview() have to change both sides together.
 */
#include "platform/ui/WUView.h"

#include "platform/ui/WUAnimationGroup.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/WUTouch.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/WUWindow.h"
#include "platform/ui/gfx/CairoContext.h"

#include <algorithm>
#include <atomic>

namespace platform::ui {

namespace {

std::atomic<WULayoutDirection> layoutDirection{WULayoutDirection::LeftToRight};

// The animateWithDuration call whose animations block is running on this thread.
struct AnimationTransaction {
    Clock::Duration duration;
    Clock::Duration delay;
    unsigned options;
    std::shared_ptr<WUAnimationGroup> group;
    // Running time of the longest animation made in the block, counting the way back of an
    // autoreversing one; the delay is added when the end is scheduled.
    Clock::Duration longest{};
    bool repeats = false;
};
// Null outside an animations block, which is how animate() knows to record nothing. It points at a
// local of animateWithDuration, so it must be put back before that call returns.
thread_local AnimationTransaction* currentTransaction = nullptr;

// Negative durations become zero, and fractions below one clock tick are dropped by the cast.
Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(std::max(0.0, s)));
}

// These overloads flatten each property to a list of numbers so that one animation type serves
// them all. The presentation getters read the numbers back by position, so the order here must
// match theirs.
std::vector<double> values(Point p) {
    return {p.x, p.y};
}
std::vector<double> values(Rect r) {
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}
std::vector<double> values(const AffineTransform& t) {
    return {t.a, t.b, t.c, t.d, t.tx, t.ty};
}
std::vector<double> values(const WUColor& c) {
    return {c.red, c.green, c.blue, c.alpha};
}

// Every transform from `view`'s bounds up to the root's superview space.
AffineTransform transformToRoot(const WUView* view) {
    // The walk starts at the view and appends each ancestor's step, the root's own included, so a
    // point goes through the innermost transform first.
    AffineTransform t;
    for (const WUView* v = view; v; v = v->superview())
        t = t.concat(v->transformToSuperview());
    return t;
}

} // namespace

Point WUTouch::locationInView(const WUView* v) const {
    return v ? v->convertPointFromView(locationInWindow, nullptr) : locationInWindow;
}

// The layer must exist before setFrame, which writes to it. As setFrame goes through animate(), a
// view made inside an animations block starts out animating from its default geometry.
WUView::WUView(Rect frame) : layer_(std::make_unique<LQLayer>()) {
    setFrame(frame);
}

// Someone else may still own a subview, so its back pointer is cleared rather than left pointing
// at a dead parent.
WUView::~WUView() {
    for (auto& v : subviews_)
        v->superview_ = nullptr;
}

// Derived by moving the middle of the bounds to zero, applying both transforms there, then moving
// to the centre. With no transform, a 100 by 50 view centred at (60, 45) gives origin (10, 20).
// The bounds' origin is left out, so scrolling does not move the frame.
Rect WUView::frame() const {
    const Rect local = makeRect(0, 0, bounds_.size.width, bounds_.size.height);
    const AffineTransform aboutCenter =
        AffineTransform::translation(-bounds_.size.width / 2, -bounds_.size.height / 2)
            .concat(transform_)
            .concat(layer_->transform.affinePart())
            .concat(AffineTransform::translation(center_.x, center_.y));
    return aboutCenter.apply(local);
}

// Splits the frame into a centre and a bounds size; the bounds' origin, and so the scroll
// position, stays as it was.
void WUView::setFrame(Rect frame) {
    animate(WUAnimatedProperty::Center, values(center_), values(Point{frame.midX(), frame.midY()}));
    animate(WUAnimatedProperty::Bounds, values(bounds_), values(Rect{bounds_.origin, frame.size}));
    const Size old = bounds_.size;
    center_ = Point{frame.midX(), frame.midY()};
    bounds_.size = frame.size;
    layer_->setFrame(Rect{{}, frame.size});
    // Runs after the new size is stored, since resizeSubviews subtracts the old size from the
    // current one.
    if (old != frame.size)
        resizeSubviews(old);
}

void WUView::setAlpha(double a) {
    animate(WUAnimatedProperty::Alpha, {layer_->opacity}, {a});
    layer_->opacity = a;
}

void WUView::setCenter(Point c) {
    animate(WUAnimatedProperty::Center, values(center_), values(c));
    center_ = c;
}

void WUView::setTransform(const AffineTransform& t) {
    animate(WUAnimatedProperty::Transform, values(transform_), values(t));
    transform_ = t;
}

void WUView::setBackgroundColor(const WUColor& c) {
    animate(WUAnimatedProperty::BackgroundColor, values(layer_->backgroundColor), values(c));
    layer_->backgroundColor = c;
}

void WUView::animateWithDuration(double duration, double delay, unsigned options,
                                 const std::function<void()>& animations,
                                 std::function<void(bool)> completion) {
    // The transaction lives on the stack, but the group is shared, because each view with an
    // animation from this block keeps a reference to it.
    AnimationTransaction t{seconds(duration), seconds(delay), options,
                           std::make_shared<WUAnimationGroup>(std::move(completion))};
    // Saving the outer transaction lets calls nest: the inner block uses its own timing, and later
    // changes in the outer block get the outer timing again.
    AnimationTransaction* outer = currentTransaction;
    currentTransaction = &t;
    if (animations)
        animations();
    currentTransaction = outer;
    // A block with a repeating animation gets no scheduled end. One that animated nothing has a
    // longest time of zero and ends after its delay alone.
    if (!t.repeats)
        t.group->scheduleEnd(t.delay + t.longest);
}

// With no current transaction, animate() returns early and the setters just store their values.
// Animations recorded earlier stay in place.
void WUView::performWithoutAnimation(const std::function<void()>& changes) {
    AnimationTransaction* outer = currentTransaction;
    currentTransaction = nullptr;
    if (changes)
        changes();
    currentTransaction = outer;
}

// Setters must call this before they overwrite the model value, since `from` is read from it.
void WUView::animate(WUAnimatedProperty property, std::vector<double> from,
                     std::vector<double> to) {
    AnimationTransaction* t = currentTransaction;
    // An unchanged value records nothing, so it adds nothing to the group's length and leaves a
    // running animation of the property alone.
    if (!t || from == to)
        return;
    // Has to come before the running animation is erased below, because that animation supplies
    // the value on screen now.
    if (t->options & WUViewAnimationOptionBeginFromCurrentState)
        from = presentation(property, from);
    pruneAnimations();
    // A new animation of a property takes over from the one running.
    std::erase_if(animations_,
                  [property](const WUViewAnimation& a) { return a.property == property; });
    WUViewAnimation a{property,
                      std::move(from),
                      std::move(to),
                      Clock::now() + Clock::scaled(t->delay),
                      Clock::scaled(t->duration),
                      t->options};
    // With autoreverse, a 0.3 s change counts as 0.6 s; after a 0.1 s delay the group's end is
    // then scheduled at 0.7 s.
    t->longest = std::max(t->longest,
                          t->duration * ((t->options & WUViewAnimationOptionAutoreverse) ? 2 : 1));
    t->repeats = t->repeats || a.repeats();
    animations_.push_back(std::move(a));
    // Several properties changed in one block share a group, which is listed once per view.
    if (std::find(animationGroups_.begin(), animationGroups_.end(), t->group) ==
        animationGroups_.end())
        animationGroups_.push_back(t->group);
}

// Callable from const queries such as hasAnimations: animations_ is mutable, but the group list is
// not, hence the cast.
void WUView::pruneAnimations() const {
    const auto now = Clock::now();
    std::erase_if(animations_, [now](const WUViewAnimation& a) { return a.endedBy(now); });
    auto& groups = const_cast<WUView*>(this)->animationGroups_;
    std::erase_if(groups, [](const auto& g) { return g->isDone(); });
}

bool WUView::hasAnimations() const {
    pruneAnimations();
    return !animations_.empty();
}

void WUView::removeAllAnimations() {
    animations_.clear();
    for (auto& g : animationGroups_)
        g->cancel();
    animationGroups_.clear();
}

// animate() keeps at most one animation per property, so the first match is the right one. Until
// its delay has passed the old value is shown, although the model already holds the new one. Ended
// animations that were not pruned yet are passed over.
std::vector<double> WUView::presentation(WUAnimatedProperty property,
                                         std::vector<double> model) const {
    const auto now = Clock::now();
    for (const WUViewAnimation& a : animations_)
        if (a.property == property && !a.endedBy(now))
            return now < a.begin ? a.from : a.valueAt(now);
    return model;
}

// A view at rest (most of a screen, every frame) is drawn as it is, without reading the
// clock or copying its values for a look at animations it does not have.
double WUView::presentationAlpha() const {
    if (animations_.empty())
        return layer_->opacity;
    return presentation(WUAnimatedProperty::Alpha, {layer_->opacity})[0];
}

Point WUView::presentationCenter() const {
    if (animations_.empty())
        return center_;
    const auto v = presentation(WUAnimatedProperty::Center, values(center_));
    return {v[0], v[1]};
}

Rect WUView::presentationBounds() const {
    if (animations_.empty())
        return bounds_;
    const auto v = presentation(WUAnimatedProperty::Bounds, values(bounds_));
    return makeRect(v[0], v[1], v[2], v[3]);
}

AffineTransform WUView::presentationTransform() const {
    if (animations_.empty())
        return transform_;
    const auto v = presentation(WUAnimatedProperty::Transform, values(transform_));
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

WUColor WUView::presentationBackgroundColor() const {
    if (animations_.empty())
        return layer_->backgroundColor;
    const auto v =
        presentation(WUAnimatedProperty::BackgroundColor, values(layer_->backgroundColor));
    return {v[0], v[1], v[2], v[3]};
}

// The same steps as frame(), taken with the values on screen now.
Rect WUView::presentationFrame() const {
    const Rect b = presentationBounds();
    const Point c = presentationCenter();
    const AffineTransform about =
        AffineTransform::translation(-b.size.width / 2, -b.size.height / 2)
            .concat(presentationTransform())
            .concat(layer_->transform.affinePart())
            .concat(AffineTransform::translation(c.x, c.y));
    return about.apply(makeRect(0, 0, b.size.width, b.size.height));
}

// What render() draws with. It follows transformToSuperview() step by step, so a change to the
// geometry in one belongs in the other too.
AffineTransform WUView::presentationTransformToSuperview() const {
    const Rect b = presentationBounds();
    const Point c = presentationCenter();
    return AffineTransform::translation(-(b.origin.x + b.size.width / 2),
                                        -(b.origin.y + b.size.height / 2))
        .concat(presentationTransform())
        .concat(layer_->transform.affinePart())
        .concat(AffineTransform::translation(c.x, c.y));
}

void WUView::setBounds(Rect bounds) {
    animate(WUAnimatedProperty::Bounds, values(bounds_), values(bounds));
    const Size old = bounds_.size;
    bounds_ = bounds;
    layer_->setFrame(Rect{{}, bounds.size});
    // A change of origin alone, as in scrolling, asks for no layout and resizes no subview.
    if (old != bounds.size)
        resizeSubviews(old);
}

// Hands the whole growth on each axis to one flexible part, size before leading margin. If the
// width goes from 100 to 120, a flexible-width child of 30 becomes 50, while one with just a
// flexible left margin moves 20 to the right. setFrame then repeats this for the child's own
// subviews, and animates them too inside an animations block.
void WUView::resizeSubviews(Size old) {
    setNeedsLayout();
    const double dw = bounds_.size.width - old.width;
    const double dh = bounds_.size.height - old.height;
    for (auto& v : subviews_) {
        const unsigned m = v->autoresizingMask;
        if (m == WUViewAutoresizingNone)
            continue;
        Rect f = v->frame();
        if (m & WUViewAutoresizingFlexibleWidth)
            f.size.width += dw;
        else if (m & WUViewAutoresizingFlexibleLeftMargin)
            f.origin.x += dw;
        if (m & WUViewAutoresizingFlexibleHeight)
            f.size.height += dh;
        else if (m & WUViewAutoresizingFlexibleTopMargin)
            f.origin.y += dh;
        v->setFrame(f);
    }
}

// Returns the number of subviews when the view is not found; callers test for that or use it as
// the position at the end.
size_t WUView::indexOf(const WUView* view) const {
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == view)
            return i;
    return subviews_.size();
}

void WUView::attach(std::shared_ptr<WUView> view, size_t index) {
    // isDescendantOf(view) refuses an ancestor of this view, which would otherwise make a loop in
    // the tree.
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    auto keep = view; // removing it from an old superview must not free it
    if (view->superview_ != this)
        view->willMoveToSuperview(this);
    // Detaching also clears the window's first responder if it lies in the moved subtree, even
    // when the view stays under the same parent.
    view->detachFromSuperview();
    view->superview_ = this;
    // The index is clamped after the detach, because leaving this same parent shortens the list.
    // Adding the first of three subviews again passes 3, but two remain, so it goes in at 2.
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())),
                     std::move(view));
    keep->didMoveToSuperview();
    setNeedsLayout();
}

void WUView::addSubview(std::shared_ptr<WUView> view) {
    attach(std::move(view), subviews_.size());
}

void WUView::insertSubviewAbove(std::shared_ptr<WUView> view, const WUView* sibling) {
    if (view.get() == sibling)
        return;
    // Taken out first so that the sibling's index is read after the list has closed up. With A, B,
    // C, putting A above B finds B at 0 and inserts at 1, giving B, A, C.
    if (view && view->superview_ == this)
        view->removeFromSuperview();
    const size_t i = indexOf(sibling);
    attach(std::move(view), i == subviews_.size() ? i : i + 1);
}

void WUView::insertSubviewBelow(std::shared_ptr<WUView> view, const WUView* sibling) {
    if (view.get() == sibling)
        return;
    if (view && view->superview_ == this)
        view->removeFromSuperview();
    // A sibling that is not a subview here puts the view at the end, in front of the others.
    attach(std::move(view), indexOf(sibling));
}

// Reorders the list directly, so the view hears no superview callbacks and keeps first responder.
// Drawing still sorts by zPosition first, so a view with a higher one stays on top.
void WUView::bringSubviewToFront(const WUView* view) {
    const size_t i = indexOf(view);
    if (i == subviews_.size())
        return;
    auto v = subviews_[i];
    subviews_.erase(subviews_.begin() + static_cast<long>(i));
    subviews_.push_back(std::move(v));
}

void WUView::sendSubviewToBack(const WUView* view) {
    const size_t i = indexOf(view);
    if (i == subviews_.size())
        return;
    auto v = subviews_[i];
    subviews_.erase(subviews_.begin() + static_cast<long>(i));
    subviews_.insert(subviews_.begin(), std::move(v));
}

void WUView::removeFromSuperview() {
    if (!superview_)
        return;
    // The superview may hold the last reference: the view lives to hear that it moved.
    auto self = shared_from_this();
    // The first callback runs while the view is still in the tree, the second once superview_ is
    // null.
    willMoveToSuperview(nullptr);
    detachFromSuperview();
    didMoveToSuperview();
}

void WUView::detachFromSuperview() {
    WUView* parent = superview_;
    if (!parent)
        return;
    auto self = shared_from_this();
    // The window is found by walking up the superviews, so this has to happen before superview_ is
    // cleared.
    if (WUWindow* w = window();
        w && w->firstResponder() && w->firstResponder()->isDescendantOf(this))
        w->setFirstResponder(nullptr);
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    superview_ = nullptr;
}

void WUView::willMoveToSuperview(WUView*) {}

// Only the root is tested: a tree whose root is not a window gives null, and a window gives
// itself.
WUWindow* WUView::window() const {
    const WUView* v = this;
    while (v->superview_)
        v = v->superview_;
    return const_cast<WUWindow*>(dynamic_cast<const WUWindow*>(v));
}

// A view counts as its own descendant, which attach() and the first responder check rely on; a
// null ancestor gives false.
bool WUView::isDescendantOf(const WUView* ancestor) const {
    for (const WUView* v = this; v; v = v->superview_)
        if (v == ancestor)
            return true;
    return false;
}

void WUView::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the callbacks, so that a setNeedsLayout() made during layout survives for
        // the next pass.
        needsLayout_ = false;
        if (viewController_)
            viewController_->viewWillLayoutSubviews();
        layoutSubviews();
        if (viewController_)
            viewController_->viewDidLayoutSubviews();
    }
    // A copy: layout may add or remove subviews.
    const auto children = subviews_;
    // Runs even when this view needed no layout, since a subview may have asked on its own. The
    // copied pointers also keep a child alive if a sibling's layout removes it.
    for (const auto& v : children)
        v->layoutIfNeeded();
}

void WUView::sizeToFit() {
    const Rect f = frame();
    const Size s = sizeThatFits(f.size);
    setFrame(Rect{f.origin, s});
}

void WUView::drawRect(gfx::Context&, Rect) {}

void WUView::setUserInterfaceLayoutDirection(WULayoutDirection d) {
    layoutDirection = d;
}
WULayoutDirection WUView::userInterfaceLayoutDirection() {
    return layoutDirection;
}

bool WUView::_shouldReverseLayoutDirection() const {
    return layoutDirection == WULayoutDirection::RightToLeft;
}

// Mirrors about the middle of the bounds, so it also holds when they are scrolled. In bounds from
// 0 to 200, a rect at x 10 and 50 wide moves to x 140, again 10 from an edge.
Rect WUView::flippedForLayoutDirection(Rect rect) const {
    if (!_shouldReverseLayoutDirection())
        return rect;
    rect.origin.x = bounds_.minX() + bounds_.maxX() - rect.maxX();
    return rect;
}

// Subtracting the bounds' origin is what makes scrolling move the content. For a 100 by 100 view
// centred at (50, 50) with origin (0, 30), the point (0, 30) maps to (0, 0).
AffineTransform WUView::transformToSuperview() const {
    return AffineTransform::translation(-(bounds_.origin.x + bounds_.size.width / 2),
                                        -(bounds_.origin.y + bounds_.size.height / 2))
        .concat(transform_)
        .concat(layer_->transform.affinePart())
        .concat(AffineTransform::translation(center_.x, center_.y));
}

// Goes through the space above the root, which is also what a null `view` stands for. If the
// target's transform cannot be inverted, as with a scale of zero, the point stays in that space.
Point WUView::convertPointToView(Point p, const WUView* view) const {
    const Point inRoot = transformToRoot(this).apply(p);
    if (!view)
        return inRoot;
    const auto back = transformToRoot(view).inverted();
    return back ? back->apply(inRoot) : inRoot;
}

Point WUView::convertPointFromView(Point p, const WUView* view) const {
    const Point inRoot = view ? transformToRoot(view).apply(p) : p;
    const auto back = transformToRoot(this).inverted();
    return back ? back->apply(inRoot) : inRoot;
}

Rect WUView::convertRectToView(Rect r, const WUView* view) const {
    AffineTransform t = transformToRoot(this);
    if (view)
        if (auto back = transformToRoot(view).inverted())
            t = t.concat(*back);
    return t.apply(r);
}

bool WUView::pointInside(Point p) const {
    return bounds_.contains(p);
}

WUView* WUView::hitTest(Point p) {
    // Tested before the subviews, so a hidden, nearly transparent or non-interactive view takes
    // its whole subtree out of reach, and a child is not hit where it sticks out of its parent's
    // bounds.
    if (isHidden() || alpha() < 0.01 || !userInteractionEnabled || !pointInside(p))
        return nullptr;
    const auto order = drawingOrder();
    // Goes backwards through the drawing order, so the view drawn on top gets the first chance.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto toChild = (*it)->transformToSuperview().inverted();
        if (!toChild)
            continue;
        if (WUView* hit = (*it)->hitTest(toChild->apply(p)))
            return hit;
    }
    return this;
}

// By default touches climb the superviews until an override takes them; past the root they are
// dropped. The touch itself is passed on unchanged.
void WUView::touchesBegan(WUTouch& t) {
    if (superview_)
        superview_->touchesBegan(t);
}
void WUView::touchesMoved(WUTouch& t) {
    if (superview_)
        superview_->touchesMoved(t);
}
void WUView::touchesEnded(WUTouch& t) {
    if (superview_)
        superview_->touchesEnded(t);
}
void WUView::touchesCancelled(WUTouch& t) {
    if (superview_)
        superview_->touchesCancelled(t);
}

bool WUView::_wheelChangedWithEvent(double revolutions) {
    return superview_ && superview_->_wheelChangedWithEvent(revolutions);
}

// Fails for a view outside a window, as the window is what holds the first responder.
bool WUView::becomeFirstResponder() {
    WUWindow* w = window();
    if (!w || !canBecomeFirstResponder())
        return false;
    w->setFirstResponder(this);
    return true;
}

bool WUView::isFirstResponder() const {
    const WUWindow* w = window();
    return w && w->firstResponder() == this;
}

std::vector<WUView*> WUView::drawingOrder() const {
    std::vector<WUView*> order;
    order.reserve(subviews_.size());
    for (const auto& v : subviews_)
        order.push_back(v.get());
    // The sort is stable, so views of equal zPosition keep the order they were added in. The
    // pointers do not own the views and last only as long as these stay subviews.
    const auto below = [](const WUView* a, const WUView* b) {
        return a->layer_->zPosition < b->layer_->zPosition;
    };
    // Mostly already in order (no view raised): sorting would only copy them about.
    if (!std::is_sorted(order.begin(), order.end(), below))
        std::stable_sort(order.begin(), order.end(), below);
    return order;
}

void WUView::renderSubtree(gfx::Context& ctx) const {
    const LQLayer& l = *layer_;
    // Drawn before the clip is set, which would otherwise cut off the part outside the bounds.
    l.renderShadow(ctx);
    if (l.masksToBounds) {
        // This clip is set outside the save and restore pair below, so it also holds for the
        // subviews and the border. render() ends it with its own restore.
        ctx.addRoundedRect(bounds_, l.cornerRadius);
        ctx.clipPath();
    }
    ctx.save();
    // The layer's frame starts at zero, whereas the context is in bounds coordinates. Moving by
    // the origin keeps background and border fixed while the content scrolls.
    ctx.concatTransform(AffineTransform::translation(bounds_.origin.x, bounds_.origin.y));
    l.renderBackground(ctx, presentationBackgroundColor());
    if (auto d = l.delegate.lock())
        d->drawLayerInContext(const_cast<LQLayer&>(l), ctx);
    for (const auto& sub : l.sublayers())
        sub->render(ctx);
    ctx.restore();
    const_cast<WUView*>(this)->drawRect(ctx, bounds_);
    for (const WUView* v : drawingOrder())
        v->render(ctx);
    // The border comes last, so it lies over the subviews.
    ctx.save();
    ctx.concatTransform(AffineTransform::translation(bounds_.origin.x, bounds_.origin.y));
    l.renderBorder(ctx);
    ctx.restore();
}

void WUView::render(gfx::Context& ctx) const {
    if (isHidden() || presentationAlpha() <= 0)
        return;
    ctx.save();
    ctx.concatTransform(presentationTransformToSuperview());
    ctx.setAlpha(presentationAlpha());
    renderSubtree(ctx);
    ctx.restore();
}

// Shifts the bounds' top left corner to the image's. The view's own transform and centre are left
// out, and its alpha is the model one; subviews are drawn through render() with their values on
// screen.
std::shared_ptr<WUImage> WUView::renderImage(double scale) const {
    gfx::CairoContext ctx(bounds_.size, scale);
    ctx.concatTransform(AffineTransform::translation(-bounds_.origin.x, -bounds_.origin.y));
    ctx.setAlpha(alpha());
    renderSubtree(ctx);
    return ctx.image();
}

std::shared_ptr<WUImageView> WUView::snapshotViewAfterScreenUpdates(bool afterUpdates) {
    // Runs pending layout first, so that the picture shows its result.
    if (afterUpdates)
        layoutIfNeeded();
    auto view = std::make_shared<WUImageView>(renderImage(layer_->contentsScale));
    view->setFrame(frame());
    return view;
}

} // namespace platform::ui
