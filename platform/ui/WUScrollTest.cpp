/*
 * Scrolls a view by a fixed distance on each display link tick and reports the outcome. start()
 * puts the view at the top and joins the run loop, step() moves and counts passes, and finish()
 * stops the link whether the test succeeded or failed. The view is held weakly, so its
 * disappearance ends the test as a failure.
 */
#include "platform/ui/WUScrollTest.h"

#include "platform/ui/WUScrollView.h"
#include "platform/ui/WUTestReporter.h"

#include <algorithm>

namespace platform::ui {

WUScrollTest::WUScrollTest(std::weak_ptr<WUScrollView> view, std::string name, int iterations,
                           double delta, Course course)
    : view_(std::move(view)), name_(std::move(name)), iterations_(std::max(1, iterations)),
      delta_(delta > 0 ? delta : 1), course_(course), link_([this](WUDisplayLink&) { step(); }) {}

void WUScrollTest::start() {
    // Reported before the checks, so a failure always follows a start.
    if (auto* r = WUTestReporter::shared())
        r->reportStarted(name_);
    auto view = view_.lock();
    if (!view || view->clampedOffset({0, 1e9}).y <= 0) {
        finish("nothing to scroll");
        return;
    }
    view->setContentOffset({view->contentOffset().x, 0});
    running_ = true;
    link_.addToRunLoop();
}

void WUScrollTest::step() {
    auto view = view_.lock();
    if (!view) {
        finish("the scroll view went away");
        return;
    }
    // Clamping a huge offset yields the bottom, asked for each frame because the content may
    // change size.
    const double bottom = view->clampedOffset({0, 1e9}).y;
    const double x = view->contentOffset().x;
    double y = view->contentOffset().y + (goingUp_ ? -delta_ : delta_);
    // With a bottom of 100 and a delta of 30, a pass down visits 30, 60, 90 and 100.
    y = std::clamp(y, 0.0, bottom);
    view->setContentOffset({x, y});
    if (!goingUp_ && y >= bottom) {
        if (course_ == Course::DownAndUp) {
            goingUp_ = true;
            return;
        }
        view->setContentOffset({x, 0}); // the next pass starts from the top
    } else if (!(goingUp_ && y <= 0)) {
        return;
    }
    // Reached only when a pass is complete: at the bottom for DownOnly, back at the top for
    // DownAndUp.
    goingUp_ = false;
    if (++done_ == iterations_)
        finish("");
}

void WUScrollTest::finish(const std::string& failure) {
    running_ = false;
    link_.invalidate();
    auto* r = WUTestReporter::shared();
    if (!r)
        return;
    if (failure.empty())
        r->reportFinished(name_);
    else
        r->reportFailed(name_, failure);
}

} // namespace platform::ui
