#include "platform/tube/FrameStallTimer.h"

namespace platform::tube {

FrameStallTimer::FrameStallTimer(std::function<void(Reason)> stalled) {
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
void FrameStallTimer::bytesArrived(size_t unfinishedBytes, bool frameEnded) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const bool began = state_->unfinished == 0 || frameEnded;
    state_->unfinished = unfinishedBytes;
    if (unfinishedBytes == 0)
        return;
    state_->lastBytes = Clock::now();
    if (began)
        state_->frameBegan = state_->lastBytes;
    if (!state_->pending)
        armLocked(state_, Clock::deadline(kStallTimeout));
}

// The earlier of the quiet time-out and the frame's allowance at the least rate.
Clock::TimePoint FrameStallTimer::dueLocked(const State& state, Reason& reason) {
    const Clock::TimePoint quiet = state.lastBytes + Clock::scaled(kStallTimeout);
    const auto earned = std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(double(state.unfinished) / double(kMinBytesPerSecond)));
    const Clock::TimePoint slow = state.frameBegan + Clock::scaled(kStallTimeout + earned);
    reason = slow < quiet ? Reason::TooSlow : Reason::StoppedArriving;
    return std::min(quiet, slow);
}

void FrameStallTimer::armLocked(const std::shared_ptr<State>& state, Clock::TimePoint due) {
    std::weak_ptr<State> weak = state;
    state->pending = dispatch::Scheduler::shared().schedule(due, [weak] { fired(weak); });
}

void FrameStallTimer::fired(const std::weak_ptr<State>& weak) {
    auto state = weak.lock();
    if (!state)
        return;
    std::function<void(Reason)> stalled;
    Reason reason;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->pending = {};
        if (state->unfinished == 0 || !state->stalled)
            return;
        const Clock::TimePoint due = dueLocked(*state, reason);
        if (Clock::now() < due) {
            armLocked(state, due);
            return;
        }
        stalled = std::move(state->stalled);
    }
    stalled(reason);
}

} // namespace platform::tube
