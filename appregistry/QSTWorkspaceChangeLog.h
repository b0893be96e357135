#pragma once

#include "appregistry/QSTWorkspaceChangeLogAnchor.h"
#include "appregistry/QSTWorkspaceChangeLogEntry.h"
#include "appregistry/QSTWorkspaceChangeLogResult.h"
#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace appregistry {

// The registry changes not yet covered by a successful session, in memory, oldest first, all
// after the start anchor and of its UUID. Its state lives on queue(): appends are posted
// there, readers run there through performClientWorkWithBlock(). The queue waits for nothing
// else, so the sync queue may wait for it; the registry's callbacks never do. Held by a
// shared_ptr, which a pending append keeps.
class QSTWorkspaceChangeLog : public std::enable_shared_from_this<QSTWorkspaceChangeLog> {
public:
    explicit QSTWorkspaceChangeLog(QSTWorkspaceChangeLogAnchor startAnchor);

    // Runs the work on the queue; the caller waits.
    void performClientWorkWithBlock(const std::function<void()>& work);
    // Posted; returns at once. An empty list makes an entry too. Another UUID than the last
    // anchor's starts the log over at the new anchor.
    void addChanges(QSTChangeList changes, const platform::Uuid& uuid, uint64_t sequenceNumber);

    // The rest run on the queue.
    QSTWorkspaceChangeLogResult changesSinceAnchor(const std::optional<QSTWorkspaceChangeLogAnchor>& anchor) const;
    void clearAllChanges();
    void clearChangesUpToAnchor(const QSTWorkspaceChangeLogAnchor& anchor);
    const QSTWorkspaceChangeLogAnchor& lastAnchor() const;
    std::vector<QSTWorkspaceChangeLogEntry> _entriesFromIndex(size_t index) const;

    const QSTWorkspaceChangeLogAnchor& startAnchor() const;
    const std::vector<QSTWorkspaceChangeLogEntry>& entries() const;
    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }

private:
    void append(QSTChangeList changes, const platform::Uuid& uuid, uint64_t sequenceNumber);

    QSTWorkspaceChangeLogAnchor startAnchor_;
    std::vector<QSTWorkspaceChangeLogEntry> entries_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
};

} // namespace appregistry
