/*
 * Decides entitlement checks through the lookup handed in at construction. Both gates go through
 * holdsTrue, but only the manager gate logs a refusal.
 */
#include "consent/PRVEntitlementGates.h"

#include "consent/PRVLog.h"

namespace grantd {

using platform::Dictionary;
using platform::tube::AuditToken;

bool PRVEntitlementGates::holdsTrue(const AuditToken& token, const char* entitlement) const {
    // Only a boolean true passes: null, the number 1 and the string "true" all fail, so an absent
    // entitlement is a refusal.
    platform::Value value = entitlements_(token, entitlement);
    return value.isBool() && value.asBool();
}

bool PRVEntitlementGates::client_has_manager_entitlement(const Dictionary& request,
                                                         const AuditToken& token) const {
    if (holdsTrue(token, kPRVManagerEntitlement))
        return true;
    auto it = request.find("function");
    std::string function = it != request.end() && it->second.isString() ? it->second.asString()
                                                                         : std::string();
    PRVLog().error("Refusing %{public}s from unprivileged client (pid %d)", function, token.pid());
    return false;
}

PRVEntitlementGates::EntitlementReader PRVEntitlementGates::taskOf(const AuditToken& token) const {
    if (tasks_)
        return tasks_(token);
    // The token is copied into the reader but the gates are held by pointer, so this reader must
    // not outlive them.
    return [this, token](const std::string& entitlement) { return entitlements_(token, entitlement); };
}

bool PRVEntitlementGates::client_has_policy_override_entitlement(const AuditToken& token) const {
    return holdsTrue(token, kPRVPolicyOverrideEntitlement);
}

} // namespace grantd
