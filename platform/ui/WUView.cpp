#include "platform/ui/WUView.h"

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

// Every transform from `view`'s bounds up to the root's superview space.
AffineTransform transformToRoot(const WUView* view) {
    AffineTransform t;
    for (const WUView* v = view; v; v = v->superview())
        t = t.concat(v->transformToSuperview());
    return t;
}

} // namespace

Point WUTouch::locationInView(const WUView* v) const {
    return v ? v->convertPointFromView(locationInWindow, nullptr) : locationInWindow;
}

WUView::WUView(Rect frame) : layer_(std::make_unique<LQLayer>()) {
    setFrame(frame);
}

WUView::~WUView() {
    for (auto& v : subviews_)
        v->superview_ = nullptr;
}

Rect WUView::frame() const {
    const Rect local = makeRect(0, 0, bounds_.size.width, bounds_.size.height);
    const AffineTransform aboutCenter =
        AffineTransform::translation(-bounds_.size.width / 2, -bounds_.size.height / 2)
            .concat(transform_)
            .concat(layer_->transform.affinePart())
            .concat(AffineTransform::translation(center_.x, center_.y));
    return aboutCenter.apply(local);
}

void WUView::setFrame(Rect frame) {
    const Size old = bounds_.size;
    center_ = Point{frame.midX(), frame.midY()};
    bounds_.size = frame.size;
    layer_->setFrame(Rect{{}, frame.size});
    if (old != frame.size)
        resizeSubviews(old);
}

void WUView::setBounds(Rect bounds) {
    const Size old = bounds_.size;
    bounds_ = bounds;
    layer_->setFrame(Rect{{}, bounds.size});
    if (old != bounds.size)
        resizeSubviews(old);
}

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

size_t WUView::indexOf(const WUView* view) const {
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == view)
            return i;
    return subviews_.size();
}

void WUView::attach(std::shared_ptr<WUView> view, size_t index) {
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    auto keep = view; // removing it from an old superview must not free it
    if (view->superview_ != this)
        view->willMoveToSuperview(this);
    view->detachFromSuperview();
    view->superview_ = this;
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
    attach(std::move(view), indexOf(sibling));
}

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
    willMoveToSuperview(nullptr);
    detachFromSuperview();
    didMoveToSuperview();
}

void WUView::detachFromSuperview() {
    WUView* parent = superview_;
    if (!parent)
        return;
    auto self = shared_from_this();
    if (WUWindow* w = window();
        w && w->firstResponder() && w->firstResponder()->isDescendantOf(this))
        w->setFirstResponder(nullptr);
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    superview_ = nullptr;
}

void WUView::willMoveToSuperview(WUView*) {}

WUWindow* WUView::window() const {
    const WUView* v = this;
    while (v->superview_)
        v = v->superview_;
    return const_cast<WUWindow*>(dynamic_cast<const WUWindow*>(v));
}

bool WUView::isDescendantOf(const WUView* ancestor) const {
    for (const WUView* v = this; v; v = v->superview_)
        if (v == ancestor)
            return true;
    return false;
}

void WUView::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        if (viewController_)
            viewController_->viewWillLayoutSubviews();
        layoutSubviews();
        if (viewController_)
            viewController_->viewDidLayoutSubviews();
    }
    // A copy: layout may add or remove subviews.
    const auto children = subviews_;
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

Rect WUView::flippedForLayoutDirection(Rect rect) const {
    if (!_shouldReverseLayoutDirection())
        return rect;
    rect.origin.x = bounds_.minX() + bounds_.maxX() - rect.maxX();
    return rect;
}

AffineTransform WUView::transformToSuperview() const {
    return AffineTransform::translation(-(bounds_.origin.x + bounds_.size.width / 2),
                                        -(bounds_.origin.y + bounds_.size.height / 2))
        .concat(transform_)
        .concat(layer_->transform.affinePart())
        .concat(AffineTransform::translation(center_.x, center_.y));
}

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
    if (isHidden() || alpha() < 0.01 || !userInteractionEnabled || !pointInside(p))
        return nullptr;
    const auto order = drawingOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto toChild = (*it)->transformToSuperview().inverted();
        if (!toChild)
            continue;
        if (WUView* hit = (*it)->hitTest(toChild->apply(p)))
            return hit;
    }
    return this;
}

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
    for (const auto& v : subviews_)
        order.push_back(v.get());
    std::stable_sort(order.begin(), order.end(), [](const WUView* a, const WUView* b) {
        return a->layer_->zPosition < b->layer_->zPosition;
    });
    return order;
}

void WUView::renderSubtree(gfx::Context& ctx) const {
    const LQLayer& l = *layer_;
    l.renderShadow(ctx);
    if (l.masksToBounds) {
        ctx.addRoundedRect(bounds_, l.cornerRadius);
        ctx.clipPath();
    }
    ctx.save();
    ctx.concatTransform(AffineTransform::translation(bounds_.origin.x, bounds_.origin.y));
    l.renderBackground(ctx);
    if (auto d = l.delegate.lock())
        d->drawLayerInContext(const_cast<LQLayer&>(l), ctx);
    for (const auto& sub : l.sublayers())
        sub->render(ctx);
    ctx.restore();
    const_cast<WUView*>(this)->drawRect(ctx, bounds_);
    for (const WUView* v : drawingOrder())
        v->render(ctx);
    ctx.save();
    ctx.concatTransform(AffineTransform::translation(bounds_.origin.x, bounds_.origin.y));
    l.renderBorder(ctx);
    ctx.restore();
}

void WUView::render(gfx::Context& ctx) const {
    if (isHidden() || alpha() <= 0)
        return;
    ctx.save();
    ctx.concatTransform(transformToSuperview());
    ctx.setAlpha(alpha());
    renderSubtree(ctx);
    ctx.restore();
}

std::shared_ptr<WUImage> WUView::renderImage(double scale) const {
    gfx::CairoContext ctx(bounds_.size, scale);
    ctx.concatTransform(AffineTransform::translation(-bounds_.origin.x, -bounds_.origin.y));
    ctx.setAlpha(alpha());
    renderSubtree(ctx);
    return ctx.image();
}

std::shared_ptr<WUImageView> WUView::snapshotViewAfterScreenUpdates(bool afterUpdates) {
    if (afterUpdates)
        layoutIfNeeded();
    auto view = std::make_shared<WUImageView>(renderImage(layer_->contentsScale));
    view->setFrame(frame());
    return view;
}

} // namespace platform::ui
