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

    // Whether a verified code-signing task can be made of the token.
    using TaskCheck = std::function<bool(const platform::tube::AuditToken&)>;

    explicit PRVEntitlementGates(EntitlementLookup entitlements, TaskCheck hasTask = nullptr)
        : entitlements_(std::move(entitlements)), hasTask_(std::move(hasTask)) {}

    // Logs the refusal with the request's "function" and the token's pid.
    bool client_has_manager_entitlement(const platform::Dictionary& request,
                                        const platform::tube::AuditToken& token) const;
    // Logs nothing.
    bool client_has_policy_override_entitlement(const platform::tube::AuditToken& token) const;

    platform::Value entitlement(const platform::tube::AuditToken& token,
                                const std::string& name) const {
        return entitlements_(token, name);
    }
    // Without a check handed in, every token has one.
    bool hasTask(const platform::tube::AuditToken& token) const {
        return !hasTask_ || hasTask_(token);
    }

private:
    bool holdsTrue(const platform::tube::AuditToken& token, const char* entitlement) const;

    EntitlementLookup entitlements_;
    TaskCheck hasTask_;
};

} // namespace grantd
