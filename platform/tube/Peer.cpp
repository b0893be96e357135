#include "platform/tube/Peer.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/log/Logger.h"
#include "platform/tube/ExecWatch.h"
#include "platform/tube/PidTable.h"
#include "platform/tube/ProcessExecutable.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>

namespace platform::tube {

namespace {

std::mutex gProviderMutex;
Peer::IdentityProvider gProvider;

// Where images are judged, only the file simkernel recorded for the token's image counts: an
// exec not yet reported must not lend the new program's signature to the old one's connection.
Result<codesign::CodeSigningIdentity> verify(const AuditToken& token, const ProcessImages* images,
                                             std::shared_ptr<codesign::ProcessCode>* code) {
    Peer::IdentityProvider provider;
    {
        std::lock_guard<std::mutex> lock(gProviderMutex);
        provider = gProvider;
    }
    if (provider)
        return provider(token.pid());
    return ProcessExecutable::verify(token.pid(), token.pidVersion(), images, code);
}

const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.tube", "peer");
    return *l;
}

} // namespace

void Peer::setIdentityProviderForTesting(IdentityProvider provider) {
    std::lock_guard<std::mutex> lock(gProviderMutex);
    gProvider = std::move(provider);
}

Result<std::shared_ptr<Peer>> Peer::ofSocket(int fd, bool judgeImage) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0)
        return Error::posix(errno, std::string("SO_PEERCRED: ") + std::strerror(errno));
    // The watch's count first, then the token: an exec between the two moves the count on, so
    // it is never missed (at worst the connection ends for an exec the token already shows).
    std::shared_ptr<const ProcessImages> images = judgeImage ? ProcessImages::current() : nullptr;
    ExecWatch::Generation watched;
    Executable executable;
    if (images) {
        if (ExecWatch* watch = ExecWatch::shared())
            watched = watch->generation(cred.pid);
        executable = executableOf(cred.pid);
        ProcessImages::sync();
    }
    AuditToken token = AuditToken::forProcess(cred.pid, cred.uid, cred.gid, images.get());
    return std::shared_ptr<Peer>(
        new Peer(token, personaOfProcess(cred.pid), std::move(images), watched, executable));
}

// The kernel points /proc/<pid>/exe at the new program before it reports the exec.
Peer::Executable Peer::executableOf(pid_t pid) {
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &st) < 0)
        return {};
    return {AuditToken::startTimeOf(pid), st.st_dev, st.st_ino};
}

bool Peer::imageChanged() const {
    if (!images_)
        return false;
    if (images_->of(pid()).version != token_.pidVersion())
        return true;
    ExecWatch* watch = ExecWatch::shared();
    if (!watch)
        return false;
    const ExecWatch::Generation now = watch->generation(pid());
    if (now.events != watched_)
        return true;
    if (now.overflows == watchedOverflows_.load())
        return false;
    // Events were dropped, maybe this pid's: rather than take every peer for another program,
    // look at what it runs now. Still the same process running the same executable is the
    // image that connected, or an exec of that same program, which gains nothing.
    if (!sameImageAfterOverflow())
        return true;
    watchedOverflows_.store(now.overflows);
    return false;
}

bool Peer::sameImageAfterOverflow() const {
    if (executable_.ino == 0)
        return false;
    const Executable now = executableOf(pid());
    return now.ino != 0 && now == executable_;
}

std::shared_ptr<Peer> Peer::withoutIdentity() const {
    std::shared_ptr<Peer> bare(new Peer(token_, -1, images_,
                                        ExecWatch::Generation{watchedOverflows_.load(), watched_},
                                        executable_));
    std::call_once(bare->verified_, [] {});
    return bare;
}

// svcmgr's row: the process's start time and the persona. The start time does not change with
// exec, and a reused pid has another.
int Peer::personaOfProcess(pid_t pid) {
    PidTable::Row row = PidTable::lookup(PidTable::personasPath(), pid);
    if (row.key == 0 || row.key != AuditToken::startTimeOf(pid))
        return -1;
    return int(int64_t(row.value));
}

const codesign::CodeSigningIdentity* Peer::identity() const {
    std::call_once(verified_, [this] {
        auto id = verify(token_, images_.get(), &code_);
        if (id.ok())
            identity_ = std::move(*id);
        else if (id.error().domain() == codesign::kCodeSigningErrorDomain &&
                 id.error().code() == int64_t(codesign::CodeSigningErrorCode::ForeignCode))
            // A signed program someone else steers: worth a line in the log.
            logger().error("pid %d is served without an identity: %{public}@", int(pid()),
                           id.error());
        else
            logger().debug("pid %d has no verified signature: %{public}@", int(pid()), id.error());
    });
    return identity_ ? &*identity_ : nullptr;
}

bool Peer::runsForeignCode() const {
    if (!identity() || !code_)
        return false;
    auto judged = code_->recheck();
    if (judged.ok())
        return false;
    logger().error("pid %d loses its identity: %{public}@", int(pid()), judged.error());
    return true;
}

std::optional<std::string> Peer::signingIdentifier() const {
    const auto* id = identity();
    if (!id)
        return std::nullopt;
    return id->identifier;
}

Value Peer::copyEntitlementValue(const std::string& name) const {
    const auto* id = identity();
    return id ? id->entitlement(name) : Value();
}

} // namespace platform::tube
