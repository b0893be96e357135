/*
 * Holds the record identifiers a change log read reports as inserted, updated or deleted, and
 * answers questions about them. The lookups go through arrayFor(), which maps a change kind to its
 * array. An array may be missing, which differs from being empty: a default-built set has none,
 * while the longer constructor fills each gap with an empty one.
 */
#include "calendarsync/JAVSyncBundle/Models/JAVChangeSet.h"

#include "platform/log/Format.h"

#include <array>

JAVChangeSet::JAVChangeSet(std::optional<RecordIDs> inserts, std::optional<RecordIDs> updates,
                           std::optional<RecordIDs> deletes, CalDatabaseRef database,
                           int64_t changeNumber)
    : changeNumber(changeNumber),
      inserts_(inserts ? std::move(inserts) : RecordIDs{}),
      updates_(updates ? std::move(updates) : RecordIDs{}),
      deletes_(deletes ? std::move(deletes) : RecordIDs{}),
      database_(std::move(database)) {}

static size_t countOf(const std::optional<JAVChangeSet::RecordIDs>& ids) {
    return ids ? ids->size() : 0;
}

bool JAVChangeSet::isEmpty() const {
    // Missing and empty arrays both count as zero, so either form of an empty set answers true.
    return countOf(inserts_) + countOf(updates_) + countOf(deletes_) == 0;
}

const std::optional<JAVChangeSet::RecordIDs>* JAVChangeSet::arrayFor(int changeType) const {
    switch (changeType) {
    case kCalChangeInserted:
        return &inserts_;
    case kCalChangeUpdated:
        return &updates_;
    case kCalChangeDeleted:
        return &deletes_;
    default:
        return nullptr;
    }
}

std::optional<JAVChangeSet::RecordIDs>
JAVChangeSet::changedRecordIDsForEntitiesOfType(int entityType, int changeType) const {
    auto array = arrayFor(changeType);
    // No value means an unknown kind or a missing array. An array without a matching identifier
    // gives an empty vector instead.
    if (!array || !*array)
        return std::nullopt;
    RecordIDs out;
    for (const auto& id : **array)
        if (id && CalRecordIDGetEntityType(id) == entityType)
            out.push_back(id);
    return out;
}

static bool typeMatches(int wanted, int actual) {
    if (wanted == actual)
        return true;
    // The wider type works one way: asking for calendar items finds events and tasks, but asking
    // for events does not find an identifier typed as a calendar item.
    return wanted == kCalEntityTypeCalendarItem &&
           (actual == kCalEntityTypeEvent || actual == kCalEntityTypeTask);
}

void JAVChangeSet::enumerateChanges(int mask, int entityType, const ChangeBlock& block) const {
    static constexpr std::array kinds = {kCalChangeInserted, kCalChangeUpdated, kCalChangeDeleted};
    for (int kind : kinds) {
        auto array = arrayFor(kind);
        // The kinds double as mask bits: mask 5 visits inserts, then deletes, and skips updates.
        if (!(mask & kind) || !*array)
            continue;
        for (const auto& id : **array)
            if (id && typeMatches(entityType, CalRecordIDGetEntityType(id)))
                block(id, kind);
    }
}

std::string JAVChangeSet::description() const {
    const void* self = this;
    if (isEmpty())
        return platform::log::format("<%@ %p; empty changeset>", std::string("JAVChangeSet"), self);
    return platform::log::format("<%@ %p; %@ inserts; %@ updates; %@ deletes>",
                                 std::string("JAVChangeSet"), self, countOf(inserts_),
                                 countOf(updates_), countOf(deletes_));
}
