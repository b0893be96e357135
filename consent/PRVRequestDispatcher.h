#pragma once

#include "consent/PRVAccessOperations.h"
#include "consent/PRVEntitlementGates.h"
#include "consent/PRVOperationContext.h"
#include "consent/PRVPolicyOperations.h"
#include "platform/foundation/Value.h"
#include "platform/tube/AuditToken.h"

#include <functional>
#include <string>

// Routes each request by its "function" value and fills the one reply it gets.
namespace grantd {

class PRVRequestDispatcher {
public:
    using Request = platform::Dictionary;
    using Token = platform::tube::AuditToken;
    using Reply = platform::Dictionary;
    // The access request's decision; until it is set the request gets an empty reply.
    using AccessRequestHook = std::function<void(const Request&, const Token&, Reply&)>;

    explicit PRVRequestDispatcher(PRVOperationContext& context);

    // Absent "function": an empty reply and no log line.
    void handle_client_message(const Request& request, const Token& token, Reply& reply);

    void setAccessRequestHook(AccessRequestHook hook) { accessRequest_ = std::move(hook); }

    void handle_PRVAccessRequest(const Request& request, const Token& token, Reply& reply);
    void PRVAccessSetOverride(const Request& request, const Token& token, Reply& reply);
    void PRVAccessGetOverride(const Request& request, const Token& token, Reply& reply);

    PRVAccessOperations& access() { return access_; }
    PRVPolicyOperations& policies() { return policies_; }

private:
    PRVOperationContext& c_;
    PRVAccessOperations access_;
    PRVPolicyOperations policies_;
    AccessRequestHook accessRequest_;
};

} // namespace grantd
