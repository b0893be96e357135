#pragma once

#include "platform/caldb/CalendarDatabase.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The calendar framework's calendar as far as an event shows it.
class AGCalendar {
public:
    explicit AGCalendar(std::optional<std::string> identifier) : id_(std::move(identifier)) {}
    // The calendar's UUID.
    const std::optional<std::string>& calendarIdentifier() const { return id_; }

private:
    std::optional<std::string> id_;
};

// One event of the calendar framework: a database item (its persistent object), or one
// occurrence of a recurring master that is not detached yet (the master and the occurrence's
// start). Changes wait in the object until the store saves it.
class AGEvent {
public:
    static std::shared_ptr<AGEvent> initWithPersistentObject(
        const CalEventRef& object, std::optional<CalAbsoluteTime> occurrenceDate);

    std::shared_ptr<AGCalendar> calendar() const;
    // The item's UID, as the database keeps it.
    std::optional<std::string> calendarItemExternalIdentifier() const;
    std::optional<std::string> title() const;
    std::vector<std::shared_ptr<AGEvent>> detachedItems() const;
    // A detached occurrence's original start, an occurrence's own start; none for a master.
    std::optional<CalAbsoluteTime> originalStartDate() const;
    const CalEventRef& persistentObject() const { return object_; }
    std::optional<CalAbsoluteTime> occurrenceDate() const { return occurrence_; }
    bool isUndetachedOccurrence() const { return occurrence_.has_value(); }

    // The wearer's status in the framework's numbering (the pending one once set).
    int participationStatus() const;
    void setParticipationStatus(int status) { status_ = status; }
    void setInvitationStatus(int status) { invitation_ = status; }
    std::optional<std::string> externalID() const;

    const std::optional<int>& pendingParticipationStatus() const { return status_; }
    const std::optional<int>& pendingInvitationStatus() const { return invitation_; }
    // The store's save turns an occurrence into the detached item it made.
    void becomeDetached(const CalEventRef& detached);

    std::vector<CalAlarmRef> alarms() const;
    // snoozeAlarm:withTimeIntervalFromNow: the item gets one more alarm, `seconds` from now
    // (kept as an offset from its start); `alarm` is the one snoozed, which stays. Written
    // by the next save.
    void snoozeAlarm(const CalAlarmRef& alarm, double seconds);

private:
    AGEvent(CalEventRef object, std::optional<CalAbsoluteTime> occurrence)
        : object_(std::move(object)), occurrence_(occurrence) {}

    CalEventRef object_;
    std::optional<CalAbsoluteTime> occurrence_;
    std::optional<int> status_;
    std::optional<int> invitation_;
};
