#pragma once

#include "consent/PRVOperationContext.h"
#include "platform/foundation/Value.h"
#include "platform/tube/AuditToken.h"

#include <optional>
#include <string>

// The per-extension policies an app declares, selects for its extensions and resets, behind
// the policy-override entitlement. The caller is always the request's own sender.
namespace grantd {

class PRVPolicyOperations {
public:
    explicit PRVPolicyOperations(PRVOperationContext& context) : c_(context) {}

    using Request = platform::Dictionary;
    using Token = platform::tube::AuditToken;
    using Reply = platform::Dictionary;

    void PRVAccessDeclarePolicy(const Request& request, const Token& token, Reply& reply);
    void PRVAccessSelectPolicyForExtensionWithIdentifier(const Request& request,
                                                         const Token& token, Reply& reply);
    void PRVAccessResetPoliciesExcept(const Request& request, const Token& token, Reply& reply);

private:
    // The calling app's bundle identifier (its containing app's, for an extension), once the
    // policy-override gate passed.
    std::optional<std::string> callingApp(const Token& token) const;
    int gatherExceptions(const platform::Array& exceptions);

    PRVOperationContext& c_;
};

} // namespace grantd
