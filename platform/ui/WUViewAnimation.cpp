#include "platform/ui/WUViewAnimation.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// A cubic Bézier easing from (0,0) to (1,1) with control points (x1,y1) and (x2,y2). Solved for
// t by Newton's method, which lands on the same t as halving to the last bit in a few steps;
// halving stays for the rare start where Newton does not settle.
double bezier(double x1, double y1, double x2, double y2, double x) {
    auto at = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    auto slope = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
    };
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = at(x1, x2, t) - x;
        if (std::fabs(error) < 1e-15)
            return at(y1, y2, t);
        const double d = slope(x1, x2, t);
        if (std::fabs(d) < 1e-9)
            break;
        t -= error / d;
        if (t < 0 || t > 1)
            break;
    }
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        t = (lo + hi) / 2;
        if (at(x1, x2, t) < x)
            lo = t;
        else
            hi = t;
    }
    return at(y1, y2, t);
}

} // namespace

double WUViewAnimation::curve(unsigned options, double x) {
    x = std::clamp(x, 0.0, 1.0);
    switch (options & 0x30000) {
    case WUViewAnimationOptionCurveLinear:
        return x;
    case WUViewAnimationOptionCurveEaseIn:
        return bezier(0.42, 0, 1, 1, x);
    case WUViewAnimationOptionCurveEaseOut:
        return bezier(0, 0, 0.58, 1, x);
    default:
        return bezier(0.42, 0, 0.58, 1, x);
    }
}

double WUViewAnimation::progressAt(Clock::TimePoint t) const {
    if (t <= begin)
        return 0;
    if (duration <= Clock::Duration::zero())
        return 1;
    const double cycles = std::chrono::duration<double>(t - begin).count() /
                          std::chrono::duration<double>(duration).count();
    if (endedBy(t))
        return 1; // the model value
    const double whole = std::floor(cycles);
    double x = cycles - whole;
    if ((options & WUViewAnimationOptionAutoreverse) && static_cast<long long>(whole) % 2 == 1)
        x = 1 - x;
    return curve(options, x);
}

std::vector<double> WUViewAnimation::valueAt(Clock::TimePoint t) const {
    const double p = progressAt(t);
    std::vector<double> v(to.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = from[i] + (to[i] - from[i]) * p;
    return v;
}

} // namespace platform::ui
