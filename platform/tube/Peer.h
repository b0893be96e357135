#pragma once

#include "platform/codesign/CodeSigningIdentity.h"
#include "platform/foundation/Result.h"
#include "platform/tube/AuditToken.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::tube {

// The process at the far end of one socket, as the kernel and the code signature say.
// Nothing here comes from what the peer sends.
//
// Persona: the persona the service manager started the peer in. The manager puts it in the
// peer's environment as VELBIN_PERSONA (a decimal number), read from /proc/<pid>/environ;
// −1 when it is absent or unreadable.
//
// A listening socket handed over by socket activation reports the manager's credentials to
// the clients that connect; a client's view of its server is therefore only as good as that.
class Peer {
public:
    // How a process's signing identity is found; tests of the engine may stub it.
    using IdentityProvider = std::function<Result<codesign::CodeSigningIdentity>(pid_t)>;
    static void setIdentityProviderForTesting(IdentityProvider provider);

    // SO_PEERCRED of a connected socket, and what /proc shows of that process.
    static Result<std::shared_ptr<Peer>> ofSocket(int fd);

    pid_t pid() const { return token_.pid(); }
    uid_t uid() const { return token_.euid(); }
    gid_t gid() const { return token_.egid(); }
    const AuditToken& auditToken() const { return token_; }
    int personaId() const { return persona_; }

    // The verified signature of the peer's executable, looked up on first use (the listener
    // does it at accept); none when the executable is unsigned or fails verification.
    const codesign::CodeSigningIdentity* identity() const;
    std::optional<std::string> signingIdentifier() const;
    // The entitlement's value, null when absent or when the peer is not verified.
    Value copyEntitlementValue(const std::string& name) const;

    static int personaOfProcess(pid_t pid);

private:
    Peer(AuditToken token, int persona) : token_(token), persona_(persona) {}

    AuditToken token_;
    int persona_;
    mutable std::once_flag verified_;
    mutable std::optional<codesign::CodeSigningIdentity> identity_;
};

} // namespace platform::tube
