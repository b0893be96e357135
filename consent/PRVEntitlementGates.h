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

    // The entitlements of one verified code-signing task, read from it without verifying again.
    using EntitlementReader = std::function<platform::Value(const std::string&)>;
    // Makes the token's task once; a null reader when none can be made.
    using TaskFactory = std::function<EntitlementReader(const platform::tube::AuditToken&)>;

    explicit PRVEntitlementGates(EntitlementLookup entitlements, TaskFactory tasks = nullptr)
        : entitlements_(std::move(entitlements)), tasks_(std::move(tasks)) {}

    // Logs the refusal with the request's "function" and the token's pid.
    bool client_has_manager_entitlement(const platform::Dictionary& request,
                                        const platform::tube::AuditToken& token) const;
    // Logs nothing.
    bool client_has_policy_override_entitlement(const platform::tube::AuditToken& token) const;

    // Without a factory handed in, every token has a task read through the lookup.
    EntitlementReader taskOf(const platform::tube::AuditToken& token) const;

private:
    bool holdsTrue(const platform::tube::AuditToken& token, const char* entitlement) const;

    EntitlementLookup entitlements_;
    TaskFactory tasks_;
};

} // namespace grantd
