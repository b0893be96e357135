#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/AuditToken.h"

#include <functional>
#include <string>

// The two entitlement gates of the operations: each asks the sender's verified signature,
// through the lookup handed in, for a boolean true.
namespace grantd {

inline constexpr const char* kPRVManagerEntitlement = "com.velbin.private.prv.manager";
inline constexpr const char* kPRVPolicyOverrideEntitlement =
    "com.velbin.private.prv.policy-override";

class PRVEntitlementGates {
public:
    // The value the sender's signature holds for an entitlement; null when absent or when the
    // sender has no verified task.
    using EntitlementLookup =
        std::function<platform::Value(const platform::tube::AuditToken&, const std::string&)>;

    explicit PRVEntitlementGates(EntitlementLookup entitlements)
        : entitlements_(std::move(entitlements)) {}

    // Logs the refusal with the request's "function" and the token's pid.
    bool client_has_manager_entitlement(const platform::Dictionary& request,
                                        const platform::tube::AuditToken& token) const;
    // Logs nothing.
    bool client_has_policy_override_entitlement(const platform::tube::AuditToken& token) const;

private:
    bool holdsTrue(const platform::tube::AuditToken& token, const char* entitlement) const;

    EntitlementLookup entitlements_;
};

} // namespace grantd
