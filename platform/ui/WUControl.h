/*
 * Declares the control events, the state flags and the base class that joins touches to targets.
 * Both enums are bit sets, so one action can take several events and state() can report several
 * flags at once. A subclass reads state() to choose what it shows and may override the flag
 * setters; the touch handlers go through setHighlighted, so an override sees their changes too.
 */
#pragma once

#include "platform/ui/WUView.h"

#include <functional>
#include <vector>

namespace platform::ui {

enum WUControlEvents : unsigned {
    WUControlEventTouchDown = 1u << 0,
    WUControlEventTouchDragInside = 1u << 2,
    WUControlEventTouchDragOutside = 1u << 3,
    WUControlEventTouchUpInside = 1u << 6,
    WUControlEventTouchUpOutside = 1u << 7,
    WUControlEventTouchCancel = 1u << 8,
    // The touch handlers here don't send this one; it comes from a call to
    // sendActionsForControlEvents.
    WUControlEventValueChanged = 1u << 12,
};

enum WUControlState : unsigned {
    // The absence of the other flags, so test for it with == and not with &.
    WUControlStateNormal = 0,
    WUControlStateHighlighted = 1,
    WUControlStateDisabled = 2,
    WUControlStateSelected = 4,
};

// Turns the touches it receives into control events and sends them to its targets.
class WUControl : public WUView {
public:
    using Action = std::function<void(WUControl& sender, unsigned event)>;

    explicit WUControl(Rect frame = {}) : WUView(frame) {}
    std::string className() const override { return "WUControl"; }

    // `target` only identifies the pair for removeTarget.
    void addTarget(const void* target, Action action, unsigned events);
    // A null target removes every action for the events.
    void removeTarget(const void* target, unsigned events);
    // The control must be owned by a shared_ptr, as the send holds a reference to it until the
    // last action returns.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    unsigned state() const;
    // Stays true while the finger is outside the control, until the touch ends or is cancelled.
    bool isTracking() const { return tracking_; }

    // Gives this control or null, never a subview, so touches on a button's label come to the
    // button.
    WUView* hitTest(Point p) override;
    void touchesBegan(WUTouch& touch) override;
    void touchesMoved(WUTouch& touch) override;
    void touchesEnded(WUTouch& touch) override;
    void touchesCancelled(WUTouch& touch) override;

private:
    struct Target {
        // Only compared, never dereferenced, and it keeps nothing alive.
        const void* target;
        Action action;
        // The events still wanted; removeTarget erases the entry once this is 0.
        unsigned events;
    };
    bool touchInside(const WUTouch& touch) const;

    std::vector<Target> targets_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    bool tracking_ = false;
};

} // namespace platform::ui
