#pragma once

#include "consent/Client.h"
#include "consent/PRVOperationContext.h"
#include "platform/foundation/Value.h"
#include "platform/tube/AuditToken.h"

#include <cstdint>
#include <optional>
#include <string>

// May this client use this protected service now? Entitlements, the platform-binary flag,
// overrides, parental restrictions, sandbox delegation and the stored decision answer in that
// order; only when none settles it is the wearer asked, one prompt at a time.
namespace grantd {

struct PRVServiceAttributes;

inline constexpr const char* kPRVStringsBundlePath = "/System/Library/PrivateFrameworks/PRV.framework";

class PRVAccessDecision {
public:
    explicit PRVAccessDecision(PRVOperationContext& context) : c_(context) {}

    // `preset` (or null) is a client made by the caller; then the token is not used. Sets
    // *sentUpdate when a sync update went to the phone.
    void do_PRVAccessRequest(const platform::Dictionary& request, const Client::Ref& preset,
                             const platform::tube::AuditToken& token, platform::Dictionary& reply,
                             bool* sentUpdate = nullptr);

private:
    struct Decision;

    bool grantedWithoutClient(Decision& d, platform::Dictionary& reply);
    bool lookedAtImage(Decision& d);
    void refuseInvalidClient(const Decision& d);
    bool identify(Decision& d, platform::Dictionary& reply);
    int readStoredRow(Decision& d);
    bool decidedWithClient(Decision& d, platform::Dictionary& reply);
    bool storedDecision(Decision& d, platform::Dictionary& reply);
    void prompt(Decision& d, platform::Dictionary& reply);
    void answered(Decision& d, uint32_t response, platform::Dictionary& reply);
    int writeGrant(const Decision& d);
    void sendUpdate(const Decision& d, const platform::Dictionary& reply, int updateType);

    PRVOperationContext& c_;
};

// YES at once for a service without "sandbox-extension"; else sets "extension" to a file
// extension for "/" of the service's class.
bool issue_sandbox_extension(const PRVServiceAttributes& service, platform::Dictionary& reply);

} // namespace grantd
