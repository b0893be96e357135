/*
 * Holds a ring group's geometry, colours, fractions and opacities and moves them over time. A
 * stored field takes its final value at once, while running_ keeps the way there; presentation()
 * works out the value in between whenever it is read, so nothing has to step it frame by frame.
 * Times are on a group clock that leaves out pauses. One main-queue timer is current at a time,
 * set for the earliest end, and finishDue() then removes ended animations and calls their
 * completions.
 */
#include "platform/ui/fitness/VTRingGroupController.h"

#include "platform/dispatch/Queue.h"
#include "platform/log/Logger.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform::ui {

namespace {

const platform::log::Logger& ringLog() {
    static const platform::log::Logger log("com.velbin.fitnessui", "rings");
    return log;
}

// A negative length becomes zero: such an animation is over as it starts, yet its completion still
// comes by way of the timer.
Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(std::max(0.0, s)));
}

bool finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

VTRingGroupController::VTRingGroupController(int numberOfRings)
    : rings_(std::max(0, numberOfRings)) {}

std::shared_ptr<LQMediaTimingFunction> VTRingGroupController::animationTimingFunction() {
    return LQMediaTimingFunction::functionWithName(kLQMediaTimingFunctionEaseOut);
}

bool VTRingGroupController::validRing(int ring, const char* what) const {
    if (ring >= 0 && ring < numberOfRings())
        return true;
    ringLog().error("Ignoring %s of ring %d: the group has %d", what, ring, numberOfRings());
    return false;
}

void VTRingGroupController::setCenter(Point c) {
    if (!finite({c.x, c.y}))
        return ringLog().error("Ignoring a ring centre that is not finite");
    // Without this a running move would go on hiding the new centre until it ended.
    stop(Key::Center, 0);
    center_ = c;
}

void VTRingGroupController::setDiameter(double d) {
    if (!finite({d}) || d < 0)
        return ringLog().error("Ignoring ring diameter %f", d);
    stop(Key::Diameter, 0);
    diameter_ = d;
}

void VTRingGroupController::setThickness(double t) {
    if (!finite({t}) || t < 0)
        return ringLog().error("Ignoring ring thickness %f", t);
    stop(Key::Thickness, 0);
    thickness_ = t;
}

void VTRingGroupController::setInterspacing(double s) {
    // A negative space is accepted and makes neighbouring rings overlap. No animation key exists
    // for the spacing, so there is nothing to stop.
    if (!finite({s}))
        return ringLog().error("Ignoring ring interspacing %f", s);
    interspacing_ = s;
}

void VTRingGroupController::setTopColorBottomColor(const WUColor& top, const WUColor& bottom,
                                                   int ring) {
    if (!validRing(ring, "colours"))
        return;
    rings_[ring].top = top;
    rings_[ring].bottom = bottom;
}

WUColor VTRingGroupController::topColorOfRing(int ring) const {
    // Reading a ring that is not in the group gives a clear colour, without the log line the
    // setters write.
    return ring >= 0 && ring < numberOfRings() ? rings_[ring].top : WUColor::clear();
}

WUColor VTRingGroupController::bottomColorOfRing(int ring) const {
    return ring >= 0 && ring < numberOfRings() ? rings_[ring].bottom : WUColor::clear();
}

void VTRingGroupController::setPercentage(double fraction, int ring, bool animated) {
    setPercentage(fraction, ring, animated, kDefaultPercentageDuration, animationTimingFunction(),
                  {});
}

void VTRingGroupController::setPercentage(double fraction, int ring, bool animated, double duration,
                                          std::shared_ptr<LQMediaTimingFunction> timing,
                                          std::function<void()> completion) {
    if (!validRing(ring, "the fraction"))
        return;
    if (!finite({fraction}))
        return ringLog().error("Ignoring fraction %f of ring %d", fraction, ring);
    // Read before the model changes, so that a new target picks up from what is on screen: a ring
    // on its way from 0 to 1, caught at 0.4 and sent to 0.2, runs from 0.4 to 0.2.
    const double from = presentationPercentage(ring);
    rings_[ring].percentage = fraction;
    // A duration that is zero, negative or not finite falls through to the immediate change.
    if (animated && finite({duration}) && duration > 0)
        return start(Key::Percentage, ring, {from}, {fraction}, duration, std::move(timing),
                     std::move(completion));
    stop(Key::Percentage, ring);
    // Here the completion runs before the call returns; an animated change calls it later, from
    // the main queue.
    if (completion)
        completion();
}

double VTRingGroupController::percentageOfRing(int ring) const {
    return ring >= 0 && ring < numberOfRings() ? rings_[ring].percentage : 0;
}

void VTRingGroupController::setOpacity(double opacity, int ring, bool animated) {
    if (!validRing(ring, "the opacity"))
        return;
    if (!finite({opacity}))
        return ringLog().error("Ignoring opacity %f of ring %d", opacity, ring);
    // Unlike a fraction, an opacity has an upper limit: 1.4 is stored as 1.
    opacity = std::clamp(opacity, 0.0, 1.0);
    const double from = presentationOpacity(ring);
    rings_[ring].opacity = opacity;
    if (animated)
        return start(Key::Opacity, ring, {from}, {opacity}, kDefaultOpacityDuration,
                     animationTimingFunction(), {});
    stop(Key::Opacity, ring);
}

double VTRingGroupController::opacityOfRing(int ring) const {
    return ring >= 0 && ring < numberOfRings() ? rings_[ring].opacity : 0;
}

void VTRingGroupController::addAnimation(const VTFloatPropertyAnimation& a,
                                         VTRingGroupPropertyType type) {
    if (!finite({a.endingValue, a.duration}))
        return ringLog().error("Ignoring a ring animation to %f", a.endingValue);
    if (type == VTRingGroupPropertyType::Diameter) {
        const double from = presentationDiameter();
        diameter_ = std::max(0.0, a.endingValue);
        // The floored field is passed on rather than the requested value, so the motion ends on
        // what is stored: a target of -5 runs to 0.
        return start(Key::Diameter, 0, {from}, {diameter_}, a.duration, a.timingFunction,
                     a.completion);
    }
    if (type == VTRingGroupPropertyType::Thickness) {
        const double from = presentationThickness();
        thickness_ = std::max(0.0, a.endingValue);
        return start(Key::Thickness, 0, {from}, {thickness_}, a.duration, a.timingFunction,
                     a.completion);
    }
    ringLog().error("A number cannot move ring property %d", static_cast<int>(type));
}

void VTRingGroupController::addAnimation(const VTGXPointPropertyAnimation& a,
                                         VTRingGroupPropertyType type) {
    if (type != VTRingGroupPropertyType::Center ||
        !finite({a.endingValue.x, a.endingValue.y, a.duration}))
        return ringLog().error("Ignoring a point animation of ring property %d",
                               static_cast<int>(type));
    const Point from = presentationCenter();
    center_ = a.endingValue;
    start(Key::Center, 0, {from.x, from.y}, {center_.x, center_.y}, a.duration, a.timingFunction,
          a.completion);
}

Clock::TimePoint VTRingGroupController::groupTime() const {
    // With 3 s of earlier pauses, a pause at 10 s holds the clock at 7. Resuming at 14 s makes the
    // total 7, and the clock goes on from 7 without a jump.
    return (pausedAt_ ? *pausedAt_ : Clock::now()) - pausedTotal_;
}

// `model` is both the answer when nothing is moving and the count of components to blend, so from
// and to must be at least as long.
std::vector<double> VTRingGroupController::presentation(Key key, int ring,
                                                        std::vector<double> model) const {
    const Clock::TimePoint now = groupTime();
    for (const Running& r : running_) {
        // An animation past its end but not yet removed is skipped, so a late timer doesn't
        // matter: the model already has the final value. This also keeps a zero length from
        // reaching the division below.
        if (r.key != key || r.ring != ring || now >= r.end())
            continue;
        const double span = std::chrono::duration<double>(r.duration).count();
        const double t = std::chrono::duration<double>(now - r.begin).count() / span;
        const double p = r.timing ? r.timing->valueAt(t) : std::clamp(t, 0.0, 1.0);
        // From 10 to 20 with p at 0.25 gives 12.5.
        for (size_t i = 0; i < model.size(); ++i)
            model[i] = r.from[i] + (r.to[i] - r.from[i]) * p;
    }
    return model;
}

Point VTRingGroupController::presentationCenter() const {
    const auto v = presentation(Key::Center, 0, {center_.x, center_.y});
    return {v[0], v[1]};
}

double VTRingGroupController::presentationDiameter() const {
    return presentation(Key::Diameter, 0, {diameter_})[0];
}

double VTRingGroupController::presentationThickness() const {
    return presentation(Key::Thickness, 0, {thickness_})[0];
}

double VTRingGroupController::presentationPercentage(int ring) const {
    return presentation(Key::Percentage, ring, {percentageOfRing(ring)})[0];
}

double VTRingGroupController::presentationOpacity(int ring) const {
    return presentation(Key::Opacity, ring, {opacityOfRing(ring)})[0];
}

void VTRingGroupController::start(Key key, int ring, std::vector<double> from,
                                  std::vector<double> to, double duration,
                                  std::shared_ptr<LQMediaTimingFunction> timing,
                                  std::function<void()> completion) {
    // Leaves at most one animation for a key and ring. presentation() counts on that, since a
    // second match would overwrite the first.
    stop(key, ring);
    running_.push_back({key, ring, std::move(from), std::move(to), groupTime(), seconds(duration),
                        timing ? std::move(timing) : animationTimingFunction(),
                        std::move(completion)});
    scheduleCompletions();
}

// A replaced animation ends where it is, its completion untold.
void VTRingGroupController::stop(Key key, int ring) {
    // Group properties are filed under ring 0, so the key is what tells them from that ring's own
    // values.
    std::erase_if(running_, [&](const Running& r) { return r.key == key && r.ring == ring; });
}

void VTRingGroupController::finishDue() {
    const Clock::TimePoint now = groupTime();
    // Completions are collected first and called after the loop, because one may start or stop
    // animations and so change running_ under the iterator.
    std::vector<std::function<void()>> done;
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->end() > now) {
            ++it;
            continue;
        }
        if (it->completion)
            done.push_back(std::move(it->completion));
        it = running_.erase(it);
    }
    // Comes before the callbacks, so an animation started by one of them sets a newer timer that
    // replaces this one.
    scheduleCompletions();
    for (auto& completion : done)
        completion();
}

void VTRingGroupController::scheduleCompletions() {
    // Queued timers are not cancelled. Raising the number makes older ones find a mismatch and do
    // nothing.
    const unsigned generation = ++timerGeneration_;
    if (running_.empty() || pausedAt_)
        return;
    auto first =
        std::min_element(running_.begin(), running_.end(),
                         [](const Running& a, const Running& b) { return a.end() < b.end(); });
    // An end already past gives a delay of zero. With 0.3 s and 1 s left, the timer is set for 0.3
    // s, and finishDue() then sets the next for the remaining 0.7 s.
    const auto delay = std::max(Clock::Duration{}, first->end() - groupTime());
    // A weak reference, so a waiting timer doesn't keep a discarded group alive. It is empty
    // unless a shared_ptr owns the group, and then completions would not come.
    std::weak_ptr<VTRingGroupController> weak = weak_from_this();
    platform::dispatch::mainQueue()->after(delay, [weak, generation] {
        auto self = weak.lock();
        if (self && self->timerGeneration_ == generation)
            self->finishDue();
    });
}

void VTRingGroupController::setPaused(bool paused) {
    if (paused == isPaused())
        return;
    if (paused) {
        pausedAt_ = Clock::now();
        // The waiting timer runs on real time, so it is outdated here; resuming sets a new one
        // from the time left.
        ++timerGeneration_;
        return;
    }
    pausedTotal_ += Clock::now() - *pausedAt_;
    pausedAt_.reset();
    scheduleCompletions();
}

} // namespace platform::ui
