#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/LQMediaTimingFunction.h"
#include "platform/ui/WUColor.h"
#include "platform/ui/fitness/VTFloatPropertyAnimation.h"
#include "platform/ui/fitness/VTGXPointPropertyAnimation.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {

enum class VTRingGroupPropertyType { Center = 0, Diameter = 2, Thickness = 3 };

// Concentric rings sharing a centre (an offset from the middle of their view), an outer
// diameter, a thickness and the space between rings. Each ring has its colours, its fraction
// (1 closes it; more overlaps its start) and its opacity. Changes may move over time; what
// is drawn is the presentation value on the group's own clock, which stops while paused.
class VTRingGroupController : public std::enable_shared_from_this<VTRingGroupController> {
public:
    static constexpr double kDefaultPercentageDuration = 1.0;
    static constexpr double kDefaultOpacityDuration = 0.3;

    explicit VTRingGroupController(int numberOfRings);
    static std::shared_ptr<LQMediaTimingFunction> animationTimingFunction();

    int numberOfRings() const { return int(rings_.size()); }
    Point center() const { return center_; }
    void setCenter(Point c);
    double diameter() const { return diameter_; }
    void setDiameter(double d);
    double thickness() const { return thickness_; }
    void setThickness(double t);
    double interspacing() const { return interspacing_; }
    void setInterspacing(double s);

    void setTopColorBottomColor(const WUColor& top, const WUColor& bottom, int ring);
    WUColor topColorOfRing(int ring) const;
    WUColor bottomColorOfRing(int ring) const;
    // A fraction that is not finite, or a ring not in the group, is ignored with a log line.
    void setPercentage(double fraction, int ring, bool animated);
    void setPercentage(double fraction, int ring, bool animated, double duration,
                       std::shared_ptr<LQMediaTimingFunction> timingFunction,
                       std::function<void()> completion);
    double percentageOfRing(int ring) const;
    void setOpacity(double opacity, int ring, bool animated);
    double opacityOfRing(int ring) const;

    void addAnimation(const VTFloatPropertyAnimation& animation, VTRingGroupPropertyType type);
    void addAnimation(const VTGXPointPropertyAnimation& animation, VTRingGroupPropertyType type);

    // What is on screen now.
    Point presentationCenter() const;
    double presentationDiameter() const;
    double presentationThickness() const;
    double presentationPercentage(int ring) const;
    double presentationOpacity(int ring) const;
    bool hasAnimations() const { return !running_.empty(); }

    void setPaused(bool paused);
    bool isPaused() const { return pausedAt_.has_value(); }

private:
    // What an animation moves: a group property, or a ring's fraction or opacity.
    enum class Key { Center, Diameter, Thickness, Percentage, Opacity };
    struct Running {
        Key key;
        int ring = 0;
        std::vector<double> from, to;
        Clock::TimePoint begin;
        Clock::Duration duration;
        std::shared_ptr<LQMediaTimingFunction> timing;
        std::function<void()> completion;
        Clock::TimePoint end() const { return begin + duration; }
    };
    struct Ring {
        WUColor top, bottom;
        double percentage = 0;
        double opacity = 1;
    };

    bool validRing(int ring, const char* what) const;
    Clock::TimePoint groupTime() const;
    std::vector<double> presentation(Key key, int ring, std::vector<double> model) const;
    void start(Key key, int ring, std::vector<double> from, std::vector<double> to, double duration,
               std::shared_ptr<LQMediaTimingFunction> timing, std::function<void()> completion);
    void stop(Key key, int ring);
    void finishDue();
    void scheduleCompletions();

    std::vector<Ring> rings_;
    Point center_;
    double diameter_ = 100;
    double thickness_ = 10;
    double interspacing_ = 2;
    std::vector<Running> running_;
    std::optional<Clock::TimePoint> pausedAt_;
    Clock::Duration pausedTotal_{};
    unsigned timerGeneration_ = 0;
};

} // namespace platform::ui
