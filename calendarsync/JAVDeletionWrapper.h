#pragma once

#include "platform/caldb/CalendarDatabase.h"
#include "platform/kz/KZChange.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class JAVEventStore;

// One deleted store, calendar, reminder or event, by the identifier the phone knows.
class JAVDeletionWrapper : public platform::kz::KZChange {
public:
    enum Type : int32_t { None = 0, Store = 1, Calendar = 2, Reminder = 3, Event = 4 };

    // Null without a record ID or event store, for another entity type, or without a mapping.
    static std::shared_ptr<JAVDeletionWrapper>
    deletionWrapperForRecordID(const CalRecordIDRef& recordID, const JAVEventStore* eventStore);
    static std::shared_ptr<JAVDeletionWrapper>
    initWithIdentifier(std::optional<std::string> identifier,
                       std::optional<std::string> calendarIdentifier, int32_t type);

    std::string objectIdentifier() const override { return identifier.value_or(""); }
    platform::kz::KZChangeType changeType() const override {
        return platform::kz::KZChangeType::Delete;
    }
    std::string description() const;

    int32_t type = None;
    std::optional<std::string> identifier;
    std::optional<std::string> calendarIdentifier;
};
