#include "appregistry/QSTExponentialThrottlingPolicy.h"

#include <algorithm>
#include <cmath>

namespace appregistry {

bool QSTExponentialThrottlingPolicy::canRetryAfterErrorCount(uint32_t count) const {
    return count <= maximumRetryCount_;
}

double QSTExponentialThrottlingPolicy::timeoutForErrorCount(uint32_t count) const {
    return initialThrottlingTime_ * std::pow(2.0, double(std::min(count, maximumBackoffSteps_)));
}

} // namespace appregistry
