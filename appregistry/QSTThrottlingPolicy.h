#pragma once

#include <cstdint>

namespace appregistry {

// Whether a failed sync session may be retried, and after how long. The base never retries.
class QSTThrottlingPolicy {
public:
    virtual ~QSTThrottlingPolicy() = default;
    // `count`: the consecutive failures before the one being reported.
    virtual bool canRetryAfterErrorCount(uint32_t count) const;
    // Seconds.
    virtual double timeoutForErrorCount(uint32_t count) const;
};

} // namespace appregistry
