#pragma once

#include "consent/PRVOperationContext.h"
#include "platform/foundation/Value.h"
#include "platform/tube/AuditToken.h"

// The management operations on stored decisions, behind the manager entitlement: reading
// them, setting and resetting them, and the internal test hooks.
namespace grantd {

class PRVAccessOperations {
public:
    explicit PRVAccessOperations(PRVOperationContext& context) : c_(context) {}

    using Request = platform::Dictionary;
    using Token = platform::tube::AuditToken;
    using Reply = platform::Dictionary;

    void PRVAccessCopyInformation(const Request& request, const Token& token, Reply& reply);
    void PRVAccessCopyInformationForBundle(const Request& request, const Token& token,
                                           Reply& reply);
    void PRVAccessCopyBundleIdentifiersForService(const Request& request, const Token& token,
                                                  Reply& reply);
    void PRVAccessCopyBundleIdentifiersDisabledForService(const Request& request,
                                                          const Token& token, Reply& reply);
    void PRVAccessSetInternal(const Request& request, const Token& token, Reply& reply);
    void handle_PRVAccessResetInternal(const Request& request, const Token& token, Reply& reply);
    void handle_PRVTestInternal(const Request& request, const Token& token, Reply& reply);

private:
    void copyBundleIdentifiers(const char* sql, const Request& request, const Token& token,
                               Reply& reply);
    // `registryFailed` is set when an app could not be looked up.
    bool listedInInformation(const char* client, int clientType, const std::string& service,
                             platform::Dictionary& entry, bool& registryFailed) const;
    void scheduleBogusQuery();

    PRVOperationContext& c_;
};

} // namespace grantd
