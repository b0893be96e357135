/*
 * Matches progress objects with the polls that ask about them, whichever comes first. A poll that
 * finds nothing newer is parked in its entry; a change raises the entry's version and answers the
 * parked polls. Replies and cancels run after the mutex is released, because they can lead back
 * into this class, which would lock it again.
 */
#include "platform/tube/ProgressPublisher.h"

#include "platform/tube/Connection.h"

namespace platform::tube {

namespace {

struct State {
    int64_t version, total, completed;
    bool cancelled;
};

State stateOf(const JXProgress& progress, int64_t version) {
    return {version, progress.totalUnitCount(), progress.completedUnitCount(),
            progress.isCancelled()};
}

} // namespace

ProgressPublisher& ProgressPublisher::shared() {
    static auto* publisher = new ProgressPublisher;
    return *publisher;
}

// Keys hold raw addresses, and a new connection may get the address of a dead one. Dropping
// expired entries before entryLocked looks one up keeps it from inheriting the old progress.
void ProgressPublisher::pruneLocked() {
    std::erase_if(entries_, [](const auto& e) { return e.second.connection.expired(); });
}

ProgressPublisher::Entry& ProgressPublisher::entryLocked(const std::shared_ptr<Connection>& c,
                                                         int64_t token) {
    pruneLocked();
    Entry& entry = entries_[{c.get(), token}];
    entry.connection = c;
    return entry;
}

void ProgressPublisher::publish(const std::shared_ptr<Connection>& connection, int64_t token,
                                std::shared_ptr<JXProgress> progress) {
    if (!connection || !progress)
        return;
    Key key{connection.get(), token};
    bool cancelNow = false;
    {
        std::lock_guard lock(lock_);
        Entry& entry = entryLocked(connection, token);
        if (entry.progress)
            return; // a token names one progress
        entry.progress = progress;
        cancelNow = entry.cancelRequested;
    }
    // The observer holds the connection weakly, so a caller gone leaves nothing behind.
    std::weak_ptr<Connection> weak = connection;
    // Attached before the first changed below, so an update in between is not missed.
    progress->addObserver([this, key, weak] {
        if (!weak.expired())
            changed(key);
    });
    // Moves the version from 0 to 1 and answers polls that came before the progress.
    changed(key);
    if (cancelNow)
        progress->cancel();
}

void ProgressPublisher::changed(Key key) {
    std::vector<UpdateReply> waiting;
    State state{};
    {
        std::lock_guard lock(lock_);
        // find rather than entryLocked, so a late change does not create an entry.
        auto it = entries_.find(key);
        if (it == entries_.end() || !it->second.progress)
            return;
        Entry& entry = it->second;
        state = stateOf(*entry.progress, ++entry.version);
        // Taken out under the lock, so two overlapping changes cannot both answer the same poll.
        waiting.swap(entry.waiting);
    }
    for (auto& reply : waiting)
        reply(state.version, state.total, state.completed, state.cancelled);
}

void ProgressPublisher::poll(const std::shared_ptr<Connection>& connection, int64_t token,
                             int64_t afterVersion, UpdateReply reply) {
    State state{};
    {
        std::lock_guard lock(lock_);
        Entry& entry = entryLocked(connection, token);
        // At version 3 a poll after 2 is answered at once, and one after 3 waits.
        if (!entry.progress || entry.version <= afterVersion) {
            entry.waiting.push_back(std::move(reply));
            return;
        }
        state = stateOf(*entry.progress, entry.version);
    }
    reply(state.version, state.total, state.completed, state.cancelled);
}

void ProgressPublisher::cancel(const std::shared_ptr<Connection>& connection, int64_t token) {
    std::shared_ptr<JXProgress> progress;
    {
        std::lock_guard lock(lock_);
        Entry& entry = entryLocked(connection, token);
        progress = entry.progress;
        // With no progress yet, the request is kept for publish to carry out.
        entry.cancelRequested = !progress;
    }
    if (progress)
        progress->cancel();
}

} // namespace platform::tube
