#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/AuditToken.h"

#include <functional>
#include <string>

// Routes each request by its "function" value and fills the one reply it gets. The gates ask
// the sender's verified signature, through the check handed in.
namespace grantd {

class PRVDatabase;

inline constexpr const char* kPRVManagerEntitlement = "com.velbin.private.prv.manager";
inline constexpr const char* kPRVPolicyOverrideEntitlement =
    "com.velbin.private.prv.policy-override";

class PRVRequestDispatcher {
public:
    // The value the sender's signature holds for an entitlement; null when absent or when the
    // sender has no verified task.
    using EntitlementLookup =
        std::function<platform::Value(const platform::tube::AuditToken&, const std::string&)>;

    PRVRequestDispatcher(PRVDatabase& db, EntitlementLookup entitlements);

    // Absent "function": an empty reply and no log line.
    void handle_client_message(const platform::Dictionary& request,
                               const platform::tube::AuditToken& token,
                               platform::Dictionary& reply);

    bool client_has_manager_entitlement(const platform::Dictionary& request,
                                        const platform::tube::AuditToken& token);
    bool client_has_policy_override_entitlement(const platform::tube::AuditToken& token);

    void PRVAccessSetOverride(const platform::Dictionary& request,
                              const platform::tube::AuditToken& token, platform::Dictionary& reply);
    void PRVAccessGetOverride(const platform::Dictionary& request,
                              const platform::tube::AuditToken& token, platform::Dictionary& reply);

private:
    bool holdsTrue(const platform::tube::AuditToken& token, const char* entitlement);

    PRVDatabase& db_;
    EntitlementLookup entitlements_;
};

} // namespace grantd
