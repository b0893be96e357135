#include "appregistry/QSTWorkspaceChangeLog.h"

#include <algorithm>

namespace appregistry {

using platform::dispatch::assertOnQueue;

QSTWorkspaceChangeLog::QSTWorkspaceChangeLog(QSTWorkspaceChangeLogAnchor startAnchor)
    : startAnchor_(std::move(startAnchor)),
      queue_(platform::dispatch::Queue::serial("QSTWorkspaceChangeLog")) {}

void QSTWorkspaceChangeLog::performClientWorkWithBlock(const std::function<void()>& work) {
    queue_->sync([&] { work(); });
}

void QSTWorkspaceChangeLog::addChanges(QSTChangeList changes, const platform::Uuid& uuid,
                                       uint64_t sequenceNumber) {
    queue_->async([self = shared_from_this(), changes = std::move(changes), uuid, sequenceNumber]() mutable {
        self->append(std::move(changes), uuid, sequenceNumber);
    });
}

void QSTWorkspaceChangeLog::append(QSTChangeList changes, const platform::Uuid& uuid, uint64_t sequenceNumber) {
    assertOnQueue(queue_);
    const QSTWorkspaceChangeLogAnchor last = lastAnchor();
    const bool sameStamp = last.UUID() == uuid && last.sequenceNumber() == sequenceNumber;
    const QSTWorkspaceChangeLogAnchor anchor(uuid, sequenceNumber, sameStamp ? last.subSequenceNumber() + 1 : 0);
    entries_.emplace_back(std::move(changes), anchor);
    // The registry was replaced: nothing recorded before says anything about the new one.
    if (last.UUID() != uuid) {
        entries_.clear();
        startAnchor_ = anchor;
    }
}

static bool ordersAfter(const QSTWorkspaceChangeLogAnchor& a, const QSTWorkspaceChangeLogAnchor& b) {
    return a.compare(b) == QSTComparisonResult::Descending;
}

QSTWorkspaceChangeLogResult
QSTWorkspaceChangeLog::changesSinceAnchor(const std::optional<QSTWorkspaceChangeLogAnchor>& anchor) const {
    assertOnQueue(queue_);
    const QSTWorkspaceChangeLogAnchor reached = lastAnchor();
    if (!anchor || !startAnchor_.isComparableToAnchor(*anchor) || ordersAfter(startAnchor_, *anchor))
        return QSTWorkspaceChangeLogResult(std::nullopt, reached, true);
    auto first = std::find_if(entries_.begin(), entries_.end(),
                              [&](const auto& entry) { return !ordersAfter(*anchor, entry.anchor()); });
    QSTChangeList changes;
    for (auto it = first; it != entries_.end(); ++it)
        changes.insert(changes.end(), it->changes().begin(), it->changes().end());
    return QSTWorkspaceChangeLogResult(std::move(changes), reached, false);
}

void QSTWorkspaceChangeLog::clearAllChanges() {
    assertOnQueue(queue_);
    startAnchor_ = lastAnchor();
    entries_.clear();
}

void QSTWorkspaceChangeLog::clearChangesUpToAnchor(const QSTWorkspaceChangeLogAnchor& anchor) {
    assertOnQueue(queue_);
    if (!anchor.isComparableToAnchor(startAnchor_) || !ordersAfter(anchor, startAnchor_) || entries_.empty())
        return;
    auto after = std::find_if(entries_.begin(), entries_.end(),
                              [&](const auto& entry) { return ordersAfter(entry.anchor(), anchor); });
    if (after == entries_.end()) {
        clearAllChanges();
        return;
    }
    if (after == entries_.begin())
        return;
    startAnchor_ = std::prev(after)->anchor();
    entries_.erase(entries_.begin(), after);
}

const QSTWorkspaceChangeLogAnchor& QSTWorkspaceChangeLog::lastAnchor() const {
    assertOnQueue(queue_);
    return entries_.empty() ? startAnchor_ : entries_.back().anchor();
}

std::vector<QSTWorkspaceChangeLogEntry> QSTWorkspaceChangeLog::_entriesFromIndex(size_t index) const {
    assertOnQueue(queue_);
    if (index >= entries_.size())
        return {};
    return {entries_.begin() + std::ptrdiff_t(index), entries_.end()};
}

const QSTWorkspaceChangeLogAnchor& QSTWorkspaceChangeLog::startAnchor() const {
    assertOnQueue(queue_);
    return startAnchor_;
}

const std::vector<QSTWorkspaceChangeLogEntry>& QSTWorkspaceChangeLog::entries() const {
    assertOnQueue(queue_);
    return entries_;
}

} // namespace appregistry
