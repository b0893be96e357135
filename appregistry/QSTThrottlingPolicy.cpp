#include "appregistry/QSTThrottlingPolicy.h"

namespace appregistry {

bool QSTThrottlingPolicy::canRetryAfterErrorCount(uint32_t) const {
    return false;
}

double QSTThrottlingPolicy::timeoutForErrorCount(uint32_t) const {
    return 0.0;
}

} // namespace appregistry
