/*
 * Follows a touch from began through moved to ended or cancelled, turning each step into a
 * highlight change and one control event. tracking_ is set when the touch begins and cleared when
 * it ends or is cancelled; without it the later steps do nothing. The events reach the targets
 * through sendActionsForControlEvents. Each change of a state flag asks for a layout, where a
 * subclass can show the new state.
 */
#include "platform/ui/WUControl.h"

#include "platform/ui/WUTouch.h"

#include <algorithm>

namespace platform::ui {

void WUControl::addTarget(const void* target, Action action, unsigned events) {
    // Calling an empty std::function throws, and an action without events would never run, so
    // neither is kept.
    if (action && events)
        targets_.push_back({target, std::move(action), events});
}

void WUControl::removeTarget(const void* target, unsigned events) {
    // Clears only the bits named, then drops entries with none left: an action for 65 (touch down
    // and up inside) stays for 64 when 1 is removed.
    for (Target& t : targets_)
        if (!target || t.target == target)
            t.events &= ~events;
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [](const Target& t) { return t.events == 0; }),
                   targets_.end());
}

void WUControl::sendActionsForControlEvents(unsigned events) {
    auto self = shared_from_this(); // an action may remove this control
    // A copy, because an action may add or remove targets. One removed during the send is still
    // called; one added waits for the next send.
    const auto targets = targets_;
    // Goes from the lowest bit up, so an action gets one event per call. Shifting past the top bit
    // gives 0, which ends the loop even when events has that bit.
    for (unsigned bit = 1; bit && bit <= events; bit <<= 1) {
        if (!(events & bit))
            continue;
        for (const Target& t : targets)
            if (t.events & bit)
                t.action(*this, bit);
    }
}

void WUControl::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsLayout();
}

void WUControl::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsLayout();
}

void WUControl::setSelected(bool selected) {
    selected_ = selected;
    setNeedsLayout();
}

// Flags add up: highlighted and disabled together give 3.
unsigned WUControl::state() const {
    unsigned s = WUControlStateNormal;
    if (highlighted_)
        s |= WUControlStateHighlighted;
    if (!enabled_)
        s |= WUControlStateDisabled;
    if (selected_)
        s |= WUControlStateSelected;
    return s;
}

WUView* WUControl::hitTest(Point p) {
    // A control takes the touches that land on its title and image; disabled, none.
    if (!WUView::hitTest(p))
        return nullptr;
    return enabled_ ? this : nullptr;
}

bool WUControl::touchInside(const WUTouch& touch) const {
    return pointInside(touch.locationInView(this));
}

void WUControl::touchesBegan(WUTouch&) {
    tracking_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(WUControlEventTouchDown);
}

void WUControl::touchesMoved(WUTouch& touch) {
    if (!tracking_)
        return;
    const bool inside = touchInside(touch);
    // The highlight goes off when the touch leaves and comes back when it returns, as tracking
    // goes on meanwhile.
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? WUControlEventTouchDragInside
                                       : WUControlEventTouchDragOutside);
}

void WUControl::touchesEnded(WUTouch& touch) {
    if (!tracking_)
        return;
    // Cleared before the event is sent, so an action sees the control at rest.
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(touchInside(touch) ? WUControlEventTouchUpInside
                                                   : WUControlEventTouchUpOutside);
}

void WUControl::touchesCancelled(WUTouch&) {
    if (!tracking_)
        return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(WUControlEventTouchCancel);
}

} // namespace platform::ui
