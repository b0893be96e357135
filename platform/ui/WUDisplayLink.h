#pragma once

#include "platform/ui/JXTimer.h"

#include <functional>
#include <memory>

namespace platform::ui {

// A per-frame callback on the main run loop, at the display's 60 Hz of the process clock.
class WUDisplayLink {
public:
    static constexpr double kFramesPerSecond = 60;

    explicit WUDisplayLink(std::function<void(WUDisplayLink&)> onFrame);
    ~WUDisplayLink();

    void addToRunLoop();
    void invalidate();
    bool paused = false;
    // The clock's time of the frame being delivered, in seconds since the link was added.
    double timestamp() const { return frames_ / kFramesPerSecond; }
    long frames() const { return frames_; }

private:
    std::function<void(WUDisplayLink&)> onFrame_;
    std::shared_ptr<JXTimer> timer_;
    long frames_ = 0;
};

} // namespace platform::ui
