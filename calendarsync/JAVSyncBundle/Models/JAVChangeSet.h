#pragma once

#include "platform/caldb/CalendarDatabase.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The changed record identifiers one read of the change log yields.
class JAVChangeSet {
public:
    using RecordIDs = std::vector<CalRecordIDRef>;
    using Completion = std::function<void()>;
    using ChangeBlock = std::function<void(const CalRecordIDRef&, int changeKind)>;

    // A plain set: no arrays at all, so empty.
    JAVChangeSet() = default;
    // A missing array becomes an empty one.
    JAVChangeSet(std::optional<RecordIDs> inserts, std::optional<RecordIDs> updates,
                 std::optional<RecordIDs> deletes, CalDatabaseRef database, int64_t changeNumber);

    const std::optional<RecordIDs>& inserts() const { return inserts_; }
    const std::optional<RecordIDs>& updates() const { return updates_; }
    const std::optional<RecordIDs>& deletes() const { return deletes_; }
    void setInserts(std::optional<RecordIDs> v) { inserts_ = std::move(v); }
    void setUpdates(std::optional<RecordIDs> v) { updates_ = std::move(v); }
    void setDeletes(std::optional<RecordIDs> v) { deletes_ = std::move(v); }
    const CalDatabaseRef& database() const { return database_; }

    bool isEmpty() const;
    // The identifiers of one kind (1, 2 or 4) whose entity type is `entityType`; none for
    // another kind.
    std::optional<RecordIDs> changedRecordIDsForEntitiesOfType(int entityType,
                                                               int changeType) const;
    // Mask bits 1 inserts, 2 updates, 4 deletes, visited in that order; type 101 matches
    // events and tasks.
    void enumerateChanges(int mask, int entityType, const ChangeBlock& block) const;
    std::string description() const;

    bool truncated = false;
    Completion completion;
    int64_t changeNumber = 0;

private:
    const std::optional<RecordIDs>* arrayFor(int changeType) const;

    std::optional<RecordIDs> inserts_;
    std::optional<RecordIDs> updates_;
    std::optional<RecordIDs> deletes_;
    CalDatabaseRef database_;
};
