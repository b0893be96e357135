#include "migrator/KQProgressEstimate.h"

#include <cmath>

namespace carryover {

namespace {

constexpr double kStepPerTick = 0.04000000000000001;
constexpr float kProgressCap = 0.99f;

} // namespace

void KQProgressEstimate::reset(float estimatedTotalDuration) {
    std::lock_guard lock(mutex_);
    estimatedTotalDuration_ = estimatedTotalDuration;
    estimatedTotalRemainingDuration_ = estimatedTotalDuration;
    migrationStartTime_ = 0;
    progressFraction_ = 0;
    progressFractionPriorToAsymptoticDecay_ = 0;
}

void KQProgressEstimate::noteStart(double now) {
    std::lock_guard lock(mutex_);
    if (migrationStartTime_ == 0)
        migrationStartTime_ = now;
}

void KQProgressEstimate::subtractFromRemaining(float seconds) {
    std::lock_guard lock(mutex_);
    estimatedTotalRemainingDuration_ -= seconds;
}

float KQProgressEstimate::estimatedTotalRemainingDuration() const {
    std::lock_guard lock(mutex_);
    return estimatedTotalRemainingDuration_;
}

double KQProgressEstimate::migrationStartTime() const {
    std::lock_guard lock(mutex_);
    return migrationStartTime_;
}

float KQProgressEstimate::currentProgress(double now) {
    std::lock_guard lock(mutex_);
    if (migrationStartTime_ == 0)
        return progressFraction_;
    double t = now - migrationStartTime_;
    float e = estimatedTotalDuration_;
    float threeE = 3 * e;
    float value;
    if (t <= e) {
        progressFraction_ = float(progressFraction_ + kStepPerTick / e);
        value = progressFraction_;
    } else if (t <= threeE) {
        float twoE = 2 * e;
        progressFraction_ = float(progressFraction_ + kStepPerTick / twoE);
        value = progressFraction_;
    } else {
        if (progressFractionPriorToAsymptoticDecay_ == 0)
            progressFractionPriorToAsymptoticDecay_ = progressFraction_;
        double p0 = progressFractionPriorToAsymptoticDecay_;
        progressFraction_ = float(p0 + (1 - p0) * std::tanh(2.5 * (t - threeE) / 3600));
        value = progressFraction_;
    }
    if (value > kProgressCap) {
        value = kProgressCap;
        progressFraction_ = kProgressCap;
    }
    return value;
}

} // namespace carryover
