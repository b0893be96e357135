/*
 * Checks a send's priority and options against fixed rules and returns the first breach as an
 * invalid-send error, so when several things are wrong only one is named.
 */
#include "platform/hop/HOPSendRules.h"

#include "platform/hop/HOPConstants.h"

#include <string>

namespace platform::hop {

static Error invalid(const std::string& why) {
    return Error::withDescription(HOPErrorDomain, kHOPErrorInvalidSend, why);
}

std::optional<Error> HOPSendRules::refusal(int64_t priority, const Dictionary& options) {
    if (priority != kHOPPriorityDefault && priority != kHOPPriorityHigh &&
        priority != kHOPPriorityUrgent)
        return invalid("priority " + std::to_string(priority));
    auto timeout = options.find(HOPSendMessageOptionTimeoutKey);
    // Written as !(x > 0) rather than x <= 0 so that NaN, for which both comparisons are false, is
    // refused together with 0 and negative numbers.
    if (timeout != options.end() && (!timeout->second.isNumber() || !(timeout->second.asDouble() > 0)))
        return invalid("bad timeout");
    for (const char* key : {HOPSendMessageOptionQueueOneIdentifierKey,
                            HOPSendMessageOptionPeerResponseIdentifierKey,
                            HOPSendMessageOptionSubServiceKey}) {
        auto it = options.find(key);
        if (it != options.end() && !it->second.isString())
            return invalid(std::string("bad option ") + key);
    }
    return std::nullopt;
}

} // namespace platform::hop
