#pragma once

#include "consent/Client.h"
#include "consent/PRVEntitlementGates.h"
#include "platform/tube/AuditToken.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::tube {
class Peer;
}

// What a connected client's image shows (its code-signing task, its executable and the
// extension host's word on it), learnt once and kept while the connection's peer still runs
// the image its token names: the token's pid version is new with every fork and exec, and the
// peer says when the process has exec'd or gone. A token no live connection holds (one handed
// in a request) is looked up afresh each time. The peer is asked once per request about its
// own token, and at every look-up about any other.
namespace grantd {

class PRVPeerImageCache {
public:
    using TaskReader = PRVEntitlementGates::EntitlementReader;

    // The peer a request arrived from, before it is handled.
    void noteSender(const std::shared_ptr<const platform::tube::Peer>& peer);

    // While it lives, the request from `peer` is handled on this thread: its sender is noted,
    // and the first look-up of the sender's token asks the peer for the rest of the request.
    class RequestScope {
    public:
        RequestScope(PRVPeerImageCache& cache, std::shared_ptr<const platform::tube::Peer> peer);
        ~RequestScope();
        RequestScope(const RequestScope&) = delete;
        RequestScope& operator=(const RequestScope&) = delete;

    private:
        std::shared_ptr<const platform::tube::Peer> peer_;
    };

    TaskReader taskOf(const platform::tube::AuditToken& token,
                      const std::function<TaskReader()>& lookUp);
    std::optional<PRVClientImage>
    imageOf(const platform::tube::AuditToken& token,
            const std::function<std::optional<PRVClientImage>()>& lookUp);

private:
    using Key = std::array<uint32_t, 8>;
    struct Entry {
        std::weak_ptr<const platform::tube::Peer> peer;
        TaskReader task;
        std::optional<PRVClientImage> image;
    };

    // The entry of a token whose peer still runs its image, else null (and a stale one goes).
    Entry* liveEntryLocked(const platform::tube::AuditToken& token);
    static bool runsItsImage(const platform::tube::Peer& peer);
    void pruneLocked();

    std::mutex mutex_;
    std::map<Key, Entry> entries_;
};

} // namespace grantd
