/*
 * The store finds events in one calendar database and writes their pending statuses back to it.
 * Lookups return either stored items or a master paired with an occurrence start. saveEvent picks
 * the item to change, which for a single undetached occurrence means first creating a detached
 * item, then applies the statuses and optionally commits. Changes saved without a commit wait in
 * db_ until commit() runs. The lookups and saveEvent hold the database's mutex throughout;
 * commit() itself takes no lock.
 */
#include "platform/caldb/AGEventStore.h"

#include "platform/caldb/CalDatabase.h"
#include "platform/caldb/CalLog.h"
#include "platform/caldb/CalRecurrence.h"

using namespace platform;
using namespace platform::caldb;

// Logs as well as builds the error, so a refusal leaves a trace even when the caller passes no
// error pointer.
static Error storeError(int64_t code, const std::string& what) {
    calLog().error("Calendar framework: %{public}s", what);
    return Error::withDescription("AGErrorDomain", code, what);
}

std::shared_ptr<AGEventStore> AGEventStore::init() {
    auto db = CalDatabaseCreateWithOptions(kCalDatabaseOptionCreate | kCalDatabaseOptionWrite);
    if (!db)
        return nullptr;
    // The identifier is set before the store is handed out, so it is in place for every change
    // made through it; an empty one is not set.
    std::string client = processClientIdentifier();
    if (!client.empty())
        db->setClientIdentifier(client);
    return std::shared_ptr<AGEventStore>(new AGEventStore(db));
}

std::vector<std::shared_ptr<AGEvent>>
AGEventStore::calendarItemsWithExternalIdentifier(const std::string& identifier) {
    std::lock_guard lock(db_->mutex());
    std::vector<int64_t> rows;
    // Detached items carry the same UID as their master, so the master_id condition keeps them out
    // of the result.
    auto stmt = db_->sql().prepare("SELECT ROWID FROM CalendarItem WHERE unique_identifier = ? "
                                   "AND master_id IS NULL ORDER BY ROWID");
    if (stmt)
        stmt->bind(1, Value(identifier));
    while (stmt && stmt->step())
        rows.push_back(stmt->integer(0));
    // The statement is finished before any entity is loaded; the row numbers gathered above are
    // all the second loop needs.
    stmt.reset();
    std::vector<std::shared_ptr<AGEvent>> out;
    for (int64_t row : rows)
        if (auto ev = AGEvent::initWithPersistentObject(
                db_->entity(TableId::CalendarItem, kCalEntityTypeEvent, row), std::nullopt))
            out.push_back(ev);
    return out;
}

std::shared_ptr<AGEvent> AGEventStore::eventForUID(const Value& masterRow,
                                                   CalAbsoluteTime occurrenceDate) {
    std::lock_guard lock(db_->mutex());
    if (!masterRow.isNumber())
        return nullptr;
    auto master = db_->entity(TableId::CalendarItem, kCalEntityTypeEvent, masterRow.asInt());
    // Only a master can be expanded, so the row of a detached item gives null.
    if (!master || CalEventIsDetached(master))
        return nullptr;
    // An occurrence that already has its own item must be returned as that item; otherwise saving
    // it would detach the same start a second time. The match is on the original start, so an
    // occurrence moved elsewhere is still found by its old time.
    for (const auto& d : CalEventCopyDetachedEvents(master))
        if (CalEventGetOriginalStartDate(d) == occurrenceDate)
            return AGEvent::initWithPersistentObject(d, std::nullopt);
    // Only a start the series really has: the rule is walked up to that second.
    CalEventTimes times;
    times.start = times.end = CalEventGetStartDate(master);
    times.allDay = CalEventIsAllDay(master);
    times.startZone = CalEventCopyStartTimeZone(master);
    times.rule = CalEventCopyRecurrenceRule(master);
    std::string zone = times.startZone.value_or("UTC");
    // The range is one second wide, so a date between two occurrences gives null instead of an
    // event the series lacks.
    if (!CalRecurrence::occursInRange(times, occurrenceDate, occurrenceDate + 1, zone))
        return nullptr;
    return AGEvent::initWithPersistentObject(master, occurrenceDate);
}

// A detached item for one occurrence: the master's fields at the occurrence's start, with
// copies of its participants.
CalEventRef AGEventStore::detach(const std::shared_ptr<AGEvent>& occurrence) {
    const auto& master = occurrence->persistentObject();
    double start = *occurrence->occurrenceDate();
    auto d = CalDatabaseCreateEvent(db_);
    CalCalendarAddEvent(CalCalendarItemCopyCalendar(master), d);
    if (auto uid = CalCalendarItemCopyUniqueIdentifier(master))
        CalCalendarItemSetUniqueIdentifier(d, *uid);
    CalCalendarItemSetSummary(d, CalCalendarItemCopySummary(master));
    CalEventSetLocation(d, CalEventCopyLocation_Deprecated(master));
    CalEventSetStartDate(d, start);
    // Keeps the master's duration: a master from 1000 to 4600 and an occurrence at 87400 give an
    // end of 91000.
    CalEventSetEndDate(d, start + CalEventGetEndDate(master) - CalEventGetStartDate(master));
    CalEventSetAllDay(d, CalEventIsAllDay(master));
    CalEventSetStartTimeZone(d, CalEventCopyStartTimeZone(master));
    CalEventSetStatus(d, CalEventGetStatus(master));
    CalEventSetInvitationStatus(d, CalEventGetInvitationStatus(master));
    // Ties the new item to its master and records which start it replaces, which is what
    // eventForUID compares later.
    CalEventSetOriginalEvent(d, master, start);
    for (const auto& a : CalCalendarItemCopyAttendees(master)) {
        // Participants are copied as new rows, so a status set on this occurrence leaves the
        // master's attendees unchanged. The wearer's copy must go in as the self attendee, since
        // apply() looks for it there.
        auto copy = CalDatabaseCreateAttendee(db_);
        CalAttendeeSetEmailAddress(copy, CalAttendeeCopyEmailAddress(a));
        CalAttendeeSetAddress(copy, CalAttendeeCopyAddress(a));
        CalAttendeeSetStatus(copy, CalAttendeeGetStatus(a));
        if (CalAttendeeIsSelf(a))
            CalCalendarItemSetSelfAttendee(d, copy);
        else
            CalCalendarItemAddAttendee(d, copy);
    }
    if (auto o = CalCalendarItemCopyOrganizer(master)) {
        auto copy = CalDatabaseCreateOrganizer(db_);
        CalOrganizerSetEmailAddress(copy, CalOrganizerCopyEmailAddress(o));
        CalOrganizerSetAddress(copy, CalOrganizerCopyAddress(o));
        CalOrganizerSetIsSelf(copy, CalOrganizerIsSelf(o));
        CalCalendarItemSetOrganizer(d, copy);
    }
    return d;
}

// Writes only the statuses that were set; without any, the target stays as it is and the call
// succeeds. The pending values are not cleared, so saving the event again applies them again.
bool AGEventStore::apply(const std::shared_ptr<AGEvent>& event, const CalEventRef& target,
                         Error* error) {
    if (auto status = event->pendingParticipationStatus()) {
        auto self = CalCalendarItemCopySelfAttendee(target);
        if (!self) {
            setError(error, storeError(2, "the event has no attendee for the wearer"));
            return false;
        }
        CalAttendeeSetStatus(self, CalAGParticipantStatusToAttendeeStatus(*status));
    }
    if (auto invitation = event->pendingInvitationStatus())
        CalEventSetInvitationStatus(target, *invitation);
    return true;
}

bool AGEventStore::saveEvent(const std::shared_ptr<AGEvent>& event, int span, bool commitNow,
                             Error* error) {
    std::lock_guard lock(db_->mutex());
    // Items of another database object are refused, even if both were opened on the same data.
    if (!event || !event->persistentObject() ||
        CalEntityCopyDatabase(event->persistentObject()) != db_) {
        setError(error, storeError(1, "the event is not of this store"));
        return false;
    }
    if (span != kSpanThisEvent && span != kSpanFutureEvents) {
        setError(error, storeError(1, "unknown span " + std::to_string(span)));
        return false;
    }
    CalEventRef target = event->persistentObject();
    if (span == kSpanFutureEvents) {
        // For a detached item the change goes to its master. An undetached occurrence already
        // holds the master, so it needs no switch and is not detached.
        if (auto master = CalEventCopyOriginalEvent(target))
            target = master;
    } else if (event->isUndetachedOccurrence()) {
        // Checked before detaching, because apply() would fail only after the new item had been
        // created and the event switched to it.
        if (!CalCalendarItemCopySelfAttendee(target) && event->pendingParticipationStatus()) {
            setError(error, storeError(2, "the event has no attendee for the wearer"));
            return false;
        }
        target = detach(event);
        event->becomeDetached(target);
    }
    if (!apply(event, target, error))
        return false;
    // Without commitNow, success means only that the change is in the database object, not that it
    // is saved.
    return !commitNow || commit(error);
}

bool AGEventStore::commit(Error* error) {
    // Saves the whole database object, including changes from earlier saveEvent calls that did not
    // commit. A failure is passed on as the database reported it.
    auto failure =
        CalDatabaseSaveAndFlushCachesWithConflictPolicy(db_, kCalDatabaseConflictPolicyOverwrite);
    if (!failure)
        return true;
    setError(error, *failure);
    return false;
}
