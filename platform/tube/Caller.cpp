/*
 * Gathers what a connection knows about its peer into a plain record and answers entitlement
 * questions from it. Without a connection or a peer the defaults stay, and entitlement then gives
 * a null value.
 */
#include "platform/tube/Caller.h"

#include "platform/tube/Connection.h"
#include "platform/tube/Peer.h"

namespace platform::tube {

Caller Caller::of(const std::shared_ptr<Connection>& connection) {
    Caller caller;
    caller.connection = connection;
    if (!connection)
        return caller;
    caller.peer = connection->peer();
    if (!caller.peer)
        return caller;
    caller.pid = caller.peer->pid();
    caller.uid = caller.peer->uid();
    caller.gid = caller.peer->gid();
    caller.persona = caller.peer->personaId();
    caller.auditToken = caller.peer->auditToken();
    caller.signingIdentifier = caller.peer->signingIdentifier();
    return caller;
}

Value Caller::entitlement(const std::string& name) const {
    return peer ? peer->copyEntitlementValue(name) : Value();
}

bool Caller::isEntitled(const char* name) const {
    // A null name is settled first, so it passes even without a peer.
    return !name || entitlementAllows(entitlement(name));
}

bool Caller::entitlementAllows(const Value& value) {
    if (value.isBool())
        return value.asBool();
    if (value.isInteger())
        return value.asUInt() != 0;
    if (value.isDouble())
        return value.asDouble() != 0;
    // Null, strings, arrays and other types do not grant, so a string "true" is refused.
    return false;
}

} // namespace platform::tube
