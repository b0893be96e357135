/*
 * Remembers a client's task and image per audit token, tied to the connection's peer by a weak
 * pointer. RequestScope registers the sender, then taskOf and imageOf answer from its entry or
 * call the look-up they were given. The entries are shared between threads under the mutex, while
 * the note of the current sender is per thread.
 */
#include "consent/PRVPeerImageCache.h"

#include "platform/tube/Peer.h"

namespace grantd {

using platform::tube::AuditToken;
using platform::tube::Peer;

namespace {

// Past this many tokens, those of closed connections are dropped.
constexpr size_t kPruneAbove = 64;

// The sender of the request this thread handles, and whether it was found running its image
// during that request: its frame was judged on arrival, and once more is enough.
struct HandledRequest {
    // A raw pointer compared by address; the RequestScope owns the peer meanwhile, so the address
    // cannot be reused during the request.
    const Peer* sender = nullptr;
    bool senderLive = false;
};
thread_local HandledRequest tRequest;

} // namespace

void PRVPeerImageCache::noteSender(const std::shared_ptr<const Peer>& peer) {
    if (!peer)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, added] = entries_.try_emplace(peer->auditToken().words);
    it->second.peer = peer;
    // Only a new token can trigger pruning, for instance the 65th entry. Live connections are
    // kept, so the map may stay above the limit.
    if (added && entries_.size() > kPruneAbove)
        pruneLocked();
}

PRVPeerImageCache::RequestScope::RequestScope(PRVPeerImageCache& cache,
                                              std::shared_ptr<const Peer> peer)
    : peer_(std::move(peer)) {
    cache.noteSender(peer_);
    tRequest = HandledRequest{peer_.get(), false};
}

PRVPeerImageCache::RequestScope::~RequestScope() {
    tRequest = HandledRequest{};
}

bool PRVPeerImageCache::runsItsImage(const Peer& peer) {
    const bool sender = &peer == tRequest.sender;
    if (sender && tRequest.senderLive)
        return true;
    const bool live = !peer.imageChanged();
    // Only a positive answer saves later calls; after a false one the peer is asked again.
    if (sender)
        tRequest.senderLive = live;
    return live;
}

// The caller holds mutex_, and the returned pointer is good only until it is released, as another
// thread may then erase the entry.
PRVPeerImageCache::Entry* PRVPeerImageCache::liveEntryLocked(const AuditToken& token) {
    auto it = entries_.find(token.words);
    if (it == entries_.end())
        return nullptr;
    auto peer = it->second.peer.lock();
    if (!peer || !runsItsImage(*peer)) {
        entries_.erase(it);
        return nullptr;
    }
    return &it->second;
}

void PRVPeerImageCache::pruneLocked() {
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->second.peer.expired() ? entries_.erase(it) : std::next(it);
}

PRVPeerImageCache::TaskReader PRVPeerImageCache::taskOf(const AuditToken& token,
                                                        const std::function<TaskReader()>& lookUp) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry* entry = liveEntryLocked(token);
        if (!entry)
            return lookUp();
        if (entry->task)
            return entry->task;
    }
    TaskReader task = lookUp();
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry is fetched anew because the lock was released during the look-up. A null task is
    // returned but not stored, so the next call tries again.
    if (Entry* entry = liveEntryLocked(token); entry && task)
        entry->task = task;
    return task;
}

std::optional<PRVClientImage>
PRVPeerImageCache::imageOf(const AuditToken& token,
                           const std::function<std::optional<PRVClientImage>()>& lookUp) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry* entry = liveEntryLocked(token);
        if (!entry)
            return lookUp();
        if (entry->image)
            return entry->image;
    }
    auto image = lookUp();
    std::lock_guard<std::mutex> lock(mutex_);
    if (Entry* entry = liveEntryLocked(token); entry && image)
        entry->image = image;
    return image;
}

} // namespace grantd
