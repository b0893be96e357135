#pragma once

#include <mutex>

namespace carryover {

// The progress shown while a run goes: steady while the run keeps to its estimate, half as
// fast up to three times it, then an ever slower curve that stops short of the end (0.99).
class KQProgressEstimate {
public:
    // A run with this total estimate begins; nothing has started yet.
    void reset(float estimatedTotalDuration);
    // The first plug-in starts at `now` (absolute seconds); later calls keep the first time.
    void noteStart(double now);
    void subtractFromRemaining(float seconds);
    float estimatedTotalRemainingDuration() const;
    double migrationStartTime() const;

    // One tick of the window's timer at `now`.
    float currentProgress(double now);

private:
    mutable std::mutex mutex_;
    double migrationStartTime_ = 0;
    float estimatedTotalRemainingDuration_ = 0;
    float estimatedTotalDuration_ = 0;
    float progressFraction_ = 0;
    float progressFractionPriorToAsymptoticDecay_ = 0;
};

} // namespace carryover
