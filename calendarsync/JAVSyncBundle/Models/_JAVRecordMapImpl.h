#pragma once

#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a record map keeps, with nothing behind it: it finds nothing and commits nothing.
// An implementation overrides every operation.
class _JAVRecordMapImpl {
public:
    explicit _JAVRecordMapImpl(std::optional<std::string> path) : path_(std::move(path)) {}
    virtual ~_JAVRecordMapImpl() = default;
    _JAVRecordMapImpl(const _JAVRecordMapImpl&) = delete;
    _JAVRecordMapImpl& operator=(const _JAVRecordMapImpl&) = delete;

    virtual std::optional<std::string> identifierForRecordID(const CalRecordIDRef&) {
        return std::nullopt;
    }
    virtual void setIdentifier(const std::optional<std::string>&, const CalRecordIDRef&) {}
    // Each mapping as setIdentifier() sets it, in order.
    virtual void setIdentifiers(const std::vector<JAVRecordMapping>& mappings) {
        for (const auto& [identifier, recordID] : mappings)
            setIdentifier(identifier, recordID);
    }
    virtual void deleteIdentifierForRecordID(const CalRecordIDRef&) {}
    virtual bool commit(platform::Error*) { return false; }
    virtual void reset() {}
    virtual void removeAllRecords() {}
    virtual uint32_t count() { return 0; }

    const std::optional<std::string>& path() const { return path_; }

private:
    std::optional<std::string> path_;
};
