/*
 * Presents a calendar to the change framework as an update keyed by its UUID. The store identifier
 * and the attributes are set by the two factories and can only be read afterwards, while the
 * identifiers and flags stay writable, so objectIdentifier() follows a later change to
 * calendarIdentifier.
 */
#pragma once

#include "calendarsync/JAVCalendarAttributes.h"
#include "calendarsync/JAVStoreID.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/kz/KZChange.h"

#include <memory>
#include <optional>
#include <string>

// One calendar record: the calendar's UUID, its store, its attributes and whether it is the
// phone's default calendar for tasks or events.
class JAVCalendarWrapper : public platform::kz::KZChange {
public:
    static std::shared_ptr<JAVCalendarWrapper> initWithCalendarRef(const CalCalendarRef& calendar,
                                                                   bool useAttributes = true);
    static std::shared_ptr<JAVCalendarWrapper>
    initWithStoreIdentifier(std::optional<JAVStoreID> storeIdentifier,
                            std::shared_ptr<JAVCalendarAttributes> attributes,
                            std::optional<std::string> calendarIdentifier);

    // Without a UUID this is the empty string, so wrappers lacking one cannot be told apart by it.
    std::string objectIdentifier() const override { return calendarIdentifier.value_or(""); }
    // The same for each wrapper; a deleted calendar travels as a JAVDeletionWrapper instead.
    platform::kz::KZChangeType changeType() const override {
        return platform::kz::KZChangeType::Update;
    }

    const std::optional<JAVStoreID>& storeIdentifier() const { return storeIdentifier_; }
    const std::shared_ptr<JAVCalendarAttributes>& attributes() const { return attributes_; }
    std::string description() const;

    bool isDefaultTaskCalendar = false;
    bool isDefaultEventCalendar = false;
    std::optional<std::string> calendarIdentifier;
    std::optional<std::string> oldCalendarIdentifier;

private:
    std::optional<JAVStoreID> storeIdentifier_;
    std::shared_ptr<JAVCalendarAttributes> attributes_;
};
