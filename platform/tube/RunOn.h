#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Work.h"

#include <memory>
#include <utility>

namespace platform::tube {

// Where a row's handler runs. A queue on its own means "hop there" (async); the connection's
// queue means "right here", in call order; wait() means the connection's queue waits while
// the handler runs on `queue`, so the connection's next call starts after it.
class RunOn {
public:
    enum class Mode { Connection, Async, Wait };

    RunOn(std::shared_ptr<dispatch::Queue> queue) : mode_(Mode::Async), queue_(std::move(queue)) {}
    static RunOn connection() { return RunOn(Mode::Connection, nullptr); }
    static RunOn wait(std::shared_ptr<dispatch::Queue> queue) {
        return RunOn(Mode::Wait, std::move(queue));
    }

    Mode mode() const { return mode_; }
    const std::shared_ptr<dispatch::Queue>& queue() const { return queue_; }

    // Called on the connection's queue.
    void run(dispatch::Work work) const {
        if (mode_ == Mode::Connection || !queue_)
            return work();
        if (mode_ == Mode::Wait)
            return queue_->sync(std::move(work));
        queue_->async(std::move(work));
    }

private:
    RunOn(Mode mode, std::shared_ptr<dispatch::Queue> queue) : mode_(mode), queue_(std::move(queue)) {}

    Mode mode_;
    std::shared_ptr<dispatch::Queue> queue_;
};

// For rows: run on the connection's own queue.
inline RunOn onConnectionQueue() {
    return RunOn::connection();
}

} // namespace platform::tube
