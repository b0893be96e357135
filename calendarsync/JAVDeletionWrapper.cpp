/*
 * Turns the record ID of a deleted row into a delete change. The row can no longer be read, so the
 * type comes from the record ID and the identifiers from the event store's row mapping. A wrapper
 * therefore has to be made before the mapping for that record ID is removed.
 */
#include "calendarsync/JAVDeletionWrapper.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVEventStore.h"
#include "platform/log/Format.h"

#include <iterator>

// Indexed by JAVDeletionWrapper::Type, so the order must follow the enum: 3 is "Reminder".
static constexpr const char* kTypeNames[] = {"None", "Store", "Calendar", "Reminder", "Event"};

static std::optional<int32_t> deletionType(int entityType) {
    switch (entityType) {
    case kCalEntityTypeCalendar:
        return JAVDeletionWrapper::Calendar;
    case kCalEntityTypeEvent:
        return JAVDeletionWrapper::Event;
    case kCalEntityTypeTask:
        return JAVDeletionWrapper::Reminder;
    case kCalEntityTypeStore:
        return JAVDeletionWrapper::Store;
    default:
        return std::nullopt;
    }
}

std::shared_ptr<JAVDeletionWrapper>
JAVDeletionWrapper::deletionWrapperForRecordID(const CalRecordIDRef& recordID,
                                               const JAVEventStore* eventStore) {
    if (!recordID || !eventStore) {
        JAVDaemonLog().error("Called with nil recordID or nil event store");
        return nullptr;
    }
    auto type = deletionType(CalRecordIDGetEntityType(recordID));
    if (!type)
        return nullptr;
    // An event mapped as "U1::C1" gives U1 here and C1 as the calendar identifier below. Stores
    // and calendars get no calendar identifier, and neither does an item mapped as plain "U1".
    auto identifier = eventStore->identifierInRowMappingForRecordIDRef(recordID);
    if (!identifier)
        return nullptr;
    return initWithIdentifier(identifier,
                              eventStore->calendarIdentifierInRowMappingForRecordIDRef(recordID),
                              *type);
}

std::shared_ptr<JAVDeletionWrapper>
JAVDeletionWrapper::initWithIdentifier(std::optional<std::string> identifier,
                                       std::optional<std::string> calendarIdentifier,
                                       int32_t type) {
    auto wrapper = std::make_shared<JAVDeletionWrapper>();
    wrapper->identifier = std::move(identifier);
    wrapper->calendarIdentifier = std::move(calendarIdentifier);
    wrapper->type = type;
    return wrapper;
}

std::string JAVDeletionWrapper::description() const {
    // The type is a plain integer that initWithIdentifier() stores unchecked, so the range is
    // tested before the table is read; -1 or 5 gives a null name.
    const char* name = type >= 0 && type < int32_t(std::size(kTypeNames)) ? kTypeNames[type]
                                                                           : nullptr;
    return platform::log::format("<%@ %p; type=%@; identifier=%@; calendarIdentifier=%@>",
                                 "JAVDeletionWrapper", static_cast<const void*>(this), name,
                                 identifier, calendarIdentifier);
}
