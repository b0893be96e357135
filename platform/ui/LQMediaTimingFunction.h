#pragma once

#include <memory>
#include <string>

namespace platform::ui {

inline const std::string kLQMediaTimingFunctionLinear = "linear";
inline const std::string kLQMediaTimingFunctionEaseIn = "easeIn";
inline const std::string kLQMediaTimingFunctionEaseOut = "easeOut";
inline const std::string kLQMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline const std::string kLQMediaTimingFunctionDefault = "default";

// How an animation's progress follows time: a cubic Bezier from (0, 0) to (1, 1) through two
// control points.
class LQMediaTimingFunction {
public:
    // An unknown name gives the linear curve.
    static std::shared_ptr<LQMediaTimingFunction> functionWithName(const std::string& name);
    LQMediaTimingFunction(double x1, double y1, double x2, double y2)
        : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

    // Progress for a fraction of the time, both 0...1 (clamped).
    double valueAt(double t) const;

private:
    double x1_, y1_, x2_, y2_;
};

} // namespace platform::ui
