/*
 * Evaluates easing curves: time is the curve's x and progress its y, so valueAt() first solves for
 * the parameter s and then reads y.
 */
#include "platform/ui/LQMediaTimingFunction.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
double bezier(double p1, double p2, double s) {
    // The end points 0 and 1 are built in: the first term drops out and the last is plain s cubed.
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}
} // namespace

std::shared_ptr<LQMediaTimingFunction>
LQMediaTimingFunction::functionWithName(const std::string& name) {
    if (name == kLQMediaTimingFunctionEaseIn)
        return std::make_shared<LQMediaTimingFunction>(0.42, 0, 1, 1);
    if (name == kLQMediaTimingFunctionEaseOut)
        return std::make_shared<LQMediaTimingFunction>(0, 0, 0.58, 1);
    if (name == kLQMediaTimingFunctionEaseInEaseOut)
        return std::make_shared<LQMediaTimingFunction>(0.42, 0, 0.58, 1);
    if (name == kLQMediaTimingFunctionDefault)
        return std::make_shared<LQMediaTimingFunction>(0.25, 0.1, 0.25, 1);
    return std::make_shared<LQMediaTimingFunction>(0, 0, 1, 1);
}

double LQMediaTimingFunction::valueAt(double t) const {
    if (!std::isfinite(t))
        return 0;
    t = std::clamp(t, 0.0, 1.0);
    // The curve's x grows with s: find s for x = t by halving, then read y there.
    double lo = 0, hi = 1;
    // Forty halvings leave an interval of 2^-40. On the linear curve t = 0.25 gives s of about
    // 0.326, where y is 0.25 again.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(x1_, x2_, mid) < t ? lo : hi) = mid;
    }
    return bezier(y1_, y2_, (lo + hi) / 2);
}

} // namespace platform::ui
