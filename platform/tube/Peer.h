#pragma once

#include "platform/codesign/CodeSigningIdentity.h"
#include "platform/codesign/ProcessCode.h"
#include "platform/foundation/Result.h"
#include "platform/tube/AuditToken.h"
#include "platform/tube/ExecWatch.h"
#include "platform/tube/ProcessImages.h"

#include <atomic>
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
// Image: where simkernel tracks process images, the audit token's pid version is the version
// of the image the peer ran when this was made, and imageChanged() says whether it has exec'd
// (or gone, its pid maybe reused) since; the identity read then is that image's.
//
// Persona: the persona the service manager started the peer in, from the table svcmgr keeps
// (pid and process start time, so a reused pid has none); −1 for a process it did not start.
// Never from anything the peer controls, such as its environment.
//
// A listening socket handed over by socket activation reports the manager's credentials to
// the clients that connect; a client's view of its server is therefore only as good as that.
class Peer {
public:
    // How a process's signing identity is found; tests of the engine may stub it.
    using IdentityProvider = std::function<Result<codesign::CodeSigningIdentity>(pid_t)>;
    static void setIdentityProviderForTesting(IdentityProvider provider);

    // SO_PEERCRED of a connected socket, and what /proc shows of that process. A server
    // judging its client's image passes `judgeImage` (see imageChanged()).
    static Result<std::shared_ptr<Peer>> ofSocket(int fd, bool judgeImage = false);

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

    // The peer has exec'd or ended since the token was taken: simkernel's table, and this
    // process's own watch where it has one (one non-blocking read of the kernel's queue).
    bool imageChanged() const;
    // The peer has a verified identity and now runs code its signature does not cover: it is
    // traced, or has mapped code from elsewhere (see codesign::ProcessCode::recheck, cheap
    // enough for every frame of a signed peer).
    bool runsForeignCode() const;
    // When the peer last exec'd, as of now; 0 when never, or when nothing is tracked.
    uint64_t lastExecNs() const { return images_ ? images_->of(pid()).lastExecNs : 0; }
    // The same process without a verified identity or a persona: what a connection falls back
    // to when the process cannot show that it is the one that connected.
    std::shared_ptr<Peer> withoutIdentity() const;

private:
    // The process's start time (a reused pid has another) and its executable file.
    struct Executable {
        uint64_t started = 0;
        dev_t dev = 0;
        ino_t ino = 0;
        bool operator==(const Executable&) const = default;
    };
    Peer(AuditToken token, int persona, std::shared_ptr<const ProcessImages> images,
         ExecWatch::Generation watched, Executable executable)
        : token_(token), persona_(persona), images_(std::move(images)), watched_(watched.events),
          watchedOverflows_(watched.overflows), executable_(executable) {}
    static Executable executableOf(pid_t pid);
    bool sameImageAfterOverflow() const;

    AuditToken token_;
    int persona_;
    std::shared_ptr<const ProcessImages> images_;
    uint32_t watched_; // ExecWatch's count of the pid, taken before the token
    // The kernel's drops of events seen so far: after one, the counts alone cannot tell, and
    // the executable is looked at instead.
    mutable std::atomic<uint32_t> watchedOverflows_;
    Executable executable_; // what /proc showed as the executable when the token was taken
    mutable std::once_flag verified_;
    mutable std::optional<codesign::CodeSigningIdentity> identity_;
    mutable std::shared_ptr<codesign::ProcessCode> code_; // what was judged with the identity
};

} // namespace platform::tube
