#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/AuditToken.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::tube {

class Connection;
class Peer;

// Who made a call, as the kernel and the peer's code signature say; handed to every typed
// handler. It keeps the connection, so a handler can call the caller back on it.
struct Caller {
    std::shared_ptr<Connection> connection;
    std::shared_ptr<const Peer> peer;
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    int persona = -1;
    AuditToken auditToken;
    std::optional<std::string> signingIdentifier;

    static Caller of(const std::shared_ptr<Connection>& connection);

    // The entitlement's value; null when absent or the peer is not verified.
    Value entitlement(const std::string& name) const;
    // The one rule: the entitlement is a boolean true, or a number whose boolean value is
    // true. Null `name` means none is needed.
    bool isEntitled(const char* name) const;
    static bool entitlementAllows(const Value& value);
};

} // namespace platform::tube
