#include "platform/tube/Peer.h"

#include "platform/codesign/CodeVerification.h"
#include "platform/log/Logger.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/socket.h>

namespace platform::tube {

namespace {

std::mutex gProviderMutex;
Peer::IdentityProvider gProvider;

Result<codesign::CodeSigningIdentity> verify(pid_t pid) {
    Peer::IdentityProvider provider;
    {
        std::lock_guard<std::mutex> lock(gProviderMutex);
        provider = gProvider;
    }
    if (provider)
        return provider(pid);
    return codesign::verifyProcess(pid);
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

Result<std::shared_ptr<Peer>> Peer::ofSocket(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0)
        return Error::posix(errno, std::string("SO_PEERCRED: ") + std::strerror(errno));
    AuditToken token = AuditToken::forProcess(cred.pid, cred.uid, cred.gid);
    return std::shared_ptr<Peer>(new Peer(token, personaOfProcess(cred.pid)));
}

int Peer::personaOfProcess(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static constexpr std::string_view kKey = "VELBIN_PERSONA=";
    size_t at = 0;
    while (at < env.size()) {
        size_t end = env.find('\0', at);
        if (end == std::string::npos)
            end = env.size();
        std::string_view entry(env.data() + at, end - at);
        if (entry.substr(0, kKey.size()) == kKey) {
            std::string_view digits = entry.substr(kKey.size());
            int v = -1;
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            return ec == std::errc() && p == digits.data() + digits.size() ? v : -1;
        }
        at = end + 1;
    }
    return -1;
}

const codesign::CodeSigningIdentity* Peer::identity() const {
    std::call_once(verified_, [this] {
        auto id = verify(pid());
        if (id.ok())
            identity_ = std::move(*id);
        else
            logger().debug("pid %d has no verified signature: %{public}@", int(pid()), id.error());
    });
    return identity_ ? &*identity_ : nullptr;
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
