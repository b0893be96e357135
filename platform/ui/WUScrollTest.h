#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/WUDisplayLink.h"

#include <memory>
#include <string>

namespace platform::ui {

class WUScrollView;

// A scroll view's built-in performance test: `delta` points a frame from the top to the
// bottom, and back up again unless it only goes down (then it starts again from the top),
// `iterations` times; started, finished or failed to the test reporter.
class WUScrollTest {
public:
    enum class Course { DownOnly, DownAndUp };

    WUScrollTest(std::weak_ptr<WUScrollView> view, std::string name, int iterations, double delta,
                 Course course);
    void start();
    bool isRunning() const { return running_; }
    int completedIterations() const { return done_; }

private:
    void step();
    void finish(const std::string& failure);

    std::weak_ptr<WUScrollView> view_;
    std::string name_;
    int iterations_;
    double delta_;
    Course course_;
    bool goingUp_ = false;
    bool running_ = false;
    int done_ = 0;
    WUDisplayLink link_;
};

} // namespace platform::ui
