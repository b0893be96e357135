#include "platform/tube/FrameStallTimer.h"

namespace platform::tube {

FrameStallTimer::FrameStallTimer(std::function<void()> stalled) {
    state_->stalled = std::move(stalled);
}

FrameStallTimer::~FrameStallTimer() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stalled = nullptr;
    if (state_->pending)
        dispatch::Scheduler::shared().cancel(state_->pending);
}

// At most one entry on the clock a connection, not one a read: a fire that finds newer bytes
// moves itself to their deadline, and one that finds no unfinished frame lapses. So the reads
// of a busy connection never touch the clock's heap.
void FrameStallTimer::bytesArrived(bool unfinished) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->unfinished = unfinished;
    if (!unfinished)
        return;
    state_->lastBytes = Clock::now();
    if (!state_->pending)
        armLocked(state_, Clock::deadline(kStallTimeout));
}

void FrameStallTimer::armLocked(const std::shared_ptr<State>& state, Clock::TimePoint due) {
    std::weak_ptr<State> weak = state;
    state->pending = dispatch::Scheduler::shared().schedule(due, [weak] { fired(weak); });
}

void FrameStallTimer::fired(const std::weak_ptr<State>& weak) {
    auto state = weak.lock();
    if (!state)
        return;
    std::function<void()> stalled;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->pending = {};
        if (!state->unfinished || !state->stalled)
            return;
        const Clock::TimePoint due = state->lastBytes + Clock::scaled(kStallTimeout);
        if (Clock::now() < due) {
            armLocked(state, due);
            return;
        }
        stalled = std::move(state->stalled);
    }
    stalled();
}

} // namespace platform::tube
