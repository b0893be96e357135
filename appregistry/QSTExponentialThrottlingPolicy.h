#pragma once

#include "appregistry/QSTThrottlingPolicy.h"

#include <cstdint>

namespace appregistry {

// Retries up to a count, each pause twice the one before until a number of doublings.
class QSTExponentialThrottlingPolicy : public QSTThrottlingPolicy {
public:
    bool canRetryAfterErrorCount(uint32_t count) const override;
    // initialThrottlingTime × 2^min(count, maximumBackoffSteps).
    double timeoutForErrorCount(uint32_t count) const override;

    uint32_t maximumRetryCount() const { return maximumRetryCount_; }
    void setMaximumRetryCount(uint32_t count) { maximumRetryCount_ = count; }
    uint32_t maximumBackoffSteps() const { return maximumBackoffSteps_; }
    void setMaximumBackoffSteps(uint32_t steps) { maximumBackoffSteps_ = steps; }
    double initialThrottlingTime() const { return initialThrottlingTime_; }
    void setInitialThrottlingTime(double seconds) { initialThrottlingTime_ = seconds; }

private:
    uint32_t maximumRetryCount_ = 4294967295u;
    uint32_t maximumBackoffSteps_ = 9;
    double initialThrottlingTime_ = 30.0;
};

} // namespace appregistry
