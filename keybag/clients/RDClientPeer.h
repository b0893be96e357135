#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <string>
#include <sys/types.h>

// The process at the far end of one user-switch connection, as the server sees it: who it
// is, and the calls the server makes on it. Over a real connection see RDConnectionPeer.
namespace lockvaultd {

class RDClientPeer {
public:
    virtual ~RDClientPeer() = default;

    virtual pid_t pid() const = 0;
    virtual std::string executablePath() const = 0;
    // Null when the peer does not hold it.
    virtual platform::Value entitlementValue(const std::string& name) const = 0;

    // A reply runs at most once, on any queue; never when the call fails.
    virtual void willSwitchToUser(const platform::Dictionary& record,
                                  std::function<void()> reply) = 0;
    virtual void readyToSwitchToUser(const platform::Dictionary& record,
                                     std::function<void()> reply) = 0;
    virtual void userSwitchTaskListDidUpdate() = 0;
    virtual void bubbleDidPop() = 0;
    // Only the sync-bubble daemon serves it.
    virtual void bubbleShouldPop() = 0;
};

} // namespace lockvaultd
