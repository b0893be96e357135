// The event store's handling of calendar-item records: remapped identifiers, moved items, the
// ICS import and side properties, and metadata-only updates of participation and completion.
#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVEntityNaming.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVEventStoreFunctions.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVSeenMap.h"
#include "calendarsync/JAVSyncWindow.h"
#include "calendarsync/ZULObfuscate.h"
#include "calendarsync/ZULPerf.h"
#include "platform/caldb/AGEventStore.h"
#include "platform/caldb/CalDatabaseReadSnapshot.h"
#include "platform/caldb/CalRecordID.h"
#include "platform/foundation/Date.h"
#include "platform/tracepoints/KDebugTrace.h"
#include "platform/tube/Transaction.h"

#include <algorithm>
#include <cstdlib>

// Applies one calendar-item record to the calendar database, and refuses it before any change when
// its calendar is unknown or takes no part in sync. A record with iCalendar data first removes
// copies left under a replaced identifier or in another calendar, then imports and hands the
// resulting items to handleNewEntity() for side properties and row mapping. A record without such
// data changes just participation status and task completion. Status changes to series occurrences
// are gathered first, then go through a separate AGEventStore with its own commit; the import and
// direct status changes work on database_ and raise the flag that requests a save.
static constexpr const char* kImportTransaction = "-[JAVEventStore performUpdateWithICSWrapper:]";
static constexpr const char* kHandleNewEntity = "-[JAVEventStore handleNewEntity:withWrapper:]";

// A null item counts as no event, so callers can pass a lookup or import result without a check of
// their own.
static bool isEvent(const CalCalendarItemRef& item) {
    return item && CalEntityGetType(item) == kCalEntityTypeEvent;
}

static std::optional<std::string> summaryOf(const CalCalendarItemRef& item) {
    return ZULObfuscate(CalCalendarItemCopySummary(item));
}

static std::string calendarIDText(const JAVICSWrapper& wrapper) {
    return wrapper.calendarIdentifier ? wrapper.calendarIdentifier->description()
                                      : std::string("(null)");
}

// Copies the identifiers out of the block enumeration, so that callers can use continue in a plain
// loop and use the wrapper freely while they walk the list.
static std::vector<std::string> identifiersOf(const JAVICSWrapper& wrapper) {
    std::vector<std::string> ids;
    wrapper.enumerateCalendarItemIdentifiersUsingBlock(
        [&](const std::string& id) { ids.push_back(id); });
    return ids;
}

// The statuses that count as still unanswered when applySidePropertiesToEntity() decides on an
// invitation notice. Any other status means that no notice is due.
static bool needsResponse(int participationStatus) {
    return participationStatus == kCalAttendeeStatusNeedsAction ||
           participationStatus == kCalAttendeeStatusInProcess ||
           participationStatus == kCalAttendeeStatusUnknown;
}

// The inverse of JAVOccurrenceSeconds: the key is written unsigned, so a start before 2001
// comes back as its two's complement.
static int64_t occurrenceSecondsOfKey(const std::string& key) {
    // The cast back to signed restores early dates: "18446744073709551615" parses to 2^64 - 1 and
    // becomes -1, one second before the start of 2001. Text that does not begin with a number
    // parses to 0, the reference date itself.
    return int64_t(uint64_t(std::strtoull(key.c_str(), nullptr, 10)));
}

// ---- A: the record --------------------------------------------------------------------------

void JAVEventStore::performUpdateWithICSWrapper(JAVICSWrapper& wrapper) {
    if (platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
        JAVDaemonLog().debug("Received ICS wrapper: %{public}@", wrapper.description());
    auto ics = wrapper.ICSData();
    if (ics && platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
        JAVICSLog().debug("%{public}@", ZULObfuscate(std::string(ics->begin(), ics->end())));
    // An event's dozen lookups under one read lock, not one each.
    CalDatabaseReadSnapshot snapshot(database_);
    auto calendar = JAVCopyCalendarForCalendarID(database_, wrapper.calendarIdentifier);
    // This refusal and the next come before any branch, because the ICS path removes old copies
    // before it imports. A later check could delete an event and then have no calendar to put its
    // replacement in.
    if (!calendar) {
        JAVDaemonLog().fault("Calendar %{public}@ does not exist, aborting",
                             calendarIDText(wrapper));
        return;
    }
    if (!JAVCalendarStoreIsSyncable(calendar)) {
        JAVDaemonLog().error(
            "Not importing into calendar %{public}@: it does not take part in sync",
            calendarIDText(wrapper));
        return;
    }
    // The presence of the data picks the path, not its content. With data, items may be created,
    // replaced or moved; without it, the record can change just the status of items that the
    // calendar already knows.
    if (ics)
        performUpdateWithICSData(wrapper, calendar, *ics);
    else
        performUpdateWithMetadata(wrapper, calendar);
}

// ---- B: a record with ICS data --------------------------------------------------------------

void JAVEventStore::performUpdateWithICSData(JAVICSWrapper& wrapper, const CalCalendarRef& calendar,
                                             const platform::Data& ics) {
    JAVDaemonLog().debug("Processing add/update from companion, or a new record from the watch");
    // Both removals must run before the import. The fallback search below looks an identifier up
    // without naming a calendar, so after the import it could find the new item, see it in the
    // right calendar and leave the old copy in place.
    removeReplacedIdentifier(wrapper);
    const auto& current = wrapper.calendarIdentifier ? wrapper.calendarIdentifier->identifier()
                                                     : std::optional<std::string>();
    // Three cases. Old "A" and current "B" remove the items from A. Old "A" and current "A" remove
    // nothing, and the import updates in place. When either identifier is missing there is nothing
    // to compare, so the database is searched for copies outside the target calendar.
    if (wrapper.oldCalendarIdentifier && current) {
        JAVDaemonLog().debug("Got an update/add for calendar item, old calendar id = %{public}@, "
                             "current calendar id = %{public}@",
                             wrapper.oldCalendarIdentifier, current);
        if (*wrapper.oldCalendarIdentifier == *current) {
            JAVDaemonLog().debug("Calendars match, so event didn't move: old calendar id = "
                                 "%{public}@, current calendar id = %{public}@",
                                 wrapper.oldCalendarIdentifier, current);
        } else {
            JAVDaemonLog().notice("Calendars don't match, so deleting from old calendar: old "
                                  "calendar id = %{public}@, current calendar id = %{public}@",
                                  wrapper.oldCalendarIdentifier, current);
            _deleteCalendarItemsInICSWrapperFromOldCalendar(wrapper);
        }
    } else {
        if (platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
            JAVDaemonLog().debug(
                "Got an update/add for event \"%{public}@\", no old calendar id was "
                "sent, so this is from an old record map and falling back to old "
                "code to check and delete from any old calendar. The current "
                "calendar id = %{public}@",
                ZULObfuscate(wrapper.title), calendarIDText(wrapper));
        _deleteCalendarItemsMovedToCalendar(calendar, wrapper);
    }
    importICS(wrapper, calendar, ics);
}

// Only an event of a store that takes part in sync goes; one elsewhere is logged and left.
void JAVEventStore::removeReplacedIdentifier(const JAVICSWrapper& wrapper) {
    // Equal identifiers must end here: the removal below would otherwise delete the very event
    // that the import is about to update. A record that lacks either identifier describes no
    // remapping.
    if (!wrapper.oldIdentifier || !wrapper.nuevoIdentifier ||
        *wrapper.oldIdentifier == *wrapper.nuevoIdentifier)
        return;
    // The lookup works within one store, so the stores are tried in turn. The first match in a
    // syncable store is removed and ends the search; a match in another store is passed over and
    // the search goes on.
    for (const auto& store : CalDatabaseCopyOfAllStores(database_)) {
        auto event = CalDatabaseCopyEventWithUniqueIdentifierInStore(database_,
                                                                     *wrapper.oldIdentifier, store);
        if (!event)
            continue;
        if (!JAVStoreIsSyncable(store)) {
            JAVDaemonLog().error("Not removing replaced event %{public}@: its store does not take "
                                 "part in sync",
                                 wrapper.oldIdentifier);
            continue;
        }
        CalRemoveEvent(database_, event);
        JAVDaemonLog().notice("Item ID remapping complete: %{public}@ => %{public}@",
                              wrapper.oldIdentifier, wrapper.nuevoIdentifier);
        return;
    }
}

// Runs the import inside a named transaction and trace points, then finishes each returned item.
// The end() call is reached whether or not the import gave a result, so an early return added in
// between would leave the transaction without it.
void JAVEventStore::importICS(JAVICSWrapper& wrapper, const CalCalendarRef& calendar,
                              const platform::Data& ics) {
    auto transaction = platform::tube::Transaction::begin(kImportTransaction);
    kdebug_trace(kJAVTraceImportBegin, 0, 0, 0, 0);
    int64_t started = ZULPerf::wallTime();
    // Asks for tasks as well as events, and for phantom masters to be returned. A null result
    // skips both the item handling and the save request.
    auto items = CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(
        ics, database_, calendar, kCalCalendarImportTodos, 1);
    kdebug_trace(kJAVTraceImportEnd, 0, 0, 0, 0);
    // The clock counts nanoseconds, so a difference of 250000000 is logged as 0.25 seconds.
    JAVDaemonLog().debug("ICS Import: %fs #perf", double(ZULPerf::wallTime() - started) / 1e9);
    if (items) {
        for (const auto& item : *items) {
            bool phantomMaster = isEvent(item) && CalCalendarItemIsPhantomMaster(item);
            handleNewEntity(item, wrapper, phantomMaster);
            // The phantom flag is tested next to the recurrence check so that detached events are
            // reached even if their phantom master does not count as recurring. Tasks and single
            // events have no detached events and stop here.
            if (!isEvent(item) || !(CalEventIsRecurring(item) || phantomMaster))
                continue;
            JAVDaemonLog().notice("We have a recurring event with summary \"%{public}@\" and "
                                  "identifier %{public}@, checking to see if any detached events "
                                  "need attention",
                                  summaryOf(item), CalCalendarItemCopyUniqueIdentifier(item));
            for (const auto& detached : CalEventCopyDetachedEvents(item)) {
                JAVDaemonLog().notice(
                    "Handling detached event with summary \"%{public}@\" and identifier %{public}@",
                    summaryOf(detached), CalCalendarItemCopyUniqueIdentifier(detached));
                // A detached event gets a flag of its own and does not inherit its master's: below
                // a phantom master, real occurrences still take their side properties.
                handleNewEntity(detached, wrapper,
                                isEvent(detached) && CalCalendarItemIsPhantomMaster(detached));
            }
        }
        // Set for any non-null result, even an empty list. The flag is combined with OR, so this
        // can request a save but never withdraw one requested earlier in the session.
        orNeedsSave(true);
    }
    transaction->end();
}

// ---- D, E, F: items that moved --------------------------------------------------------------

static CalCalendarItemRef itemOfType(const CalDatabaseRef& db, const std::string& id, int type,
                                     const CalCalendarRef& calendar) {
    // Types other than event and task give null, which callers treat like an item that was not
    // found. A null calendar leaves the search unrestricted by calendar, as the fallback for moved
    // items needs.
    if (type != kCalEntityTypeEvent && type != kCalEntityTypeTask)
        return nullptr;
    return CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(db, id, type, calendar,
                                                                            nullptr);
}

// Removes the record's items from the calendar they left, looking them up in that calendar alone,
// so a copy already in the new calendar is not touched. An unknown old calendar ends the step, and
// the caller goes on to import.
void JAVEventStore::_deleteCalendarItemsInICSWrapperFromOldCalendar(JAVICSWrapper& wrapper) {
    if (!wrapper.oldCalendarIdentifier)
        return;
    const std::string& oldID = *wrapper.oldCalendarIdentifier;
    auto oldCalendar = CalDatabaseCopyCalendarWithUUID(database_, oldID);
    if (!oldCalendar) {
        JAVDaemonLog().error("No calendar for calendar identifier %{public}@", oldID);
        return;
    }
    // Identifiers of detached events that went together with their master. A record can list a
    // master and then its occurrences; without this set, each occurrence already gone would be
    // looked up again and logged as an error.
    std::set<std::string> deleted;
    for (const auto& id : identifiersOf(wrapper)) {
        if (deleted.count(id)) {
            JAVDaemonLog().notice("Skipping deletion for event with identifier %{public}@ in "
                                  "calendar with identifier %{public}@, we already detected and "
                                  "deleted it as part of a recurring master's detached events",
                                  id, oldID);
            continue;
        }
        int type = wrapper.entityTypeForCalendarItemWithIdentifier(id);
        auto item = itemOfType(database_, id, type, oldCalendar);
        if (!item) {
            JAVDaemonLog().error("No calendar item with identifier %{public}@ in calendar with "
                                 "identifier %{public}@",
                                 id, oldID);
            continue;
        }
        // Checked for each item, because the record's own calendar was tested earlier but the old
        // calendar was not. An item outside sync keeps both its row mapping and its data.
        if (!JAVCalendarItemIsSyncable(item)) {
            JAVDaemonLog().error("Not removing %{public}@ from calendar %{public}@: it does not "
                                 "take part in sync",
                                 id, oldID);
            continue;
        }
        // The row mapping goes first, while the entity is still in the database to identify its
        // entry. The same order holds for the detached events and in the fallback for moved items.
        _removeIdentifierForDeletedEntity(item);
        if (type == kCalEntityTypeTask) {
            CalRemoveTask(database_, item);
        } else {
            // The detached events are found through the master, so they must be removed before it.
            _deleteDetachedCalendarItemsFromOldCalendar(item, deleted);
            CalRemoveEvent(database_, item);
        }
    }
}

// Removes the detached events of a recurring event and adds their canonical identifiers to
// `deleted`; the master itself is left to the caller. An event that does not recur is left as it
// is.
void JAVEventStore::_deleteDetachedCalendarItemsFromOldCalendar(const CalEventRef& event,
                                                                std::set<std::string>& deleted) {
    if (!CalEventIsRecurring(event))
        return;
    auto masterUID = CalCalendarItemCopyUniqueIdentifier(event);
    JAVDaemonLog().notice("We have a recurring event with summary \"%{public}@\" and identifier "
                          "%{public}@, deleting all detached events too, since they have also "
                          "moved calendars",
                          summaryOf(event), masterUID);
    for (const auto& detached : CalEventCopyDetachedEvents(event)) {
        JAVDaemonLog().notice("Deleting detached event from old calendar since it has moved. "
                              "Event summary \"%{public}@\", identifier %{public}@",
                              summaryOf(detached), CalCalendarItemCopyUniqueIdentifier(detached));
        // Built before the removal, since it is derived from both the detached event and its
        // master. A detached event for which no identifier can be made is still removed, but not
        // noted in the set.
        if (auto canonical = JAVCreateCanonicalUniqueIdentifier(detached, event))
            deleted.insert(*canonical);
        _removeIdentifierForDeletedEntity(detached);
        CalRemoveEvent(database_, detached);
    }
}

// Used when the record does not say which calendar the items came from. Each identifier is
// searched for without a calendar, and the item found is removed if it lives anywhere but in the
// target. An identifier that is not found is simply new, so nothing is logged.
void JAVEventStore::_deleteCalendarItemsMovedToCalendar(const CalCalendarRef& calendar,
                                                        JAVICSWrapper& wrapper) {
    auto targetID = CalEntityCopyRecordID(calendar);
    for (const auto& id : identifiersOf(wrapper)) {
        int type = wrapper.entityTypeForCalendarItemWithIdentifier(id);
        auto item = itemOfType(database_, id, type, nullptr);
        if (!item)
            continue;
        auto home = CalCalendarItemCopyCalendar(item);
        auto homeID = home ? CalEntityCopyRecordID(home) : nullptr;
        // Record identifiers are compared by value. An item at home in the target stays and is
        // updated by the import. Two missing identifiers count as equal and also leave the item
        // alone, while one missing identifier counts as a move.
        if ((homeID && targetID && *homeID == *targetID) || (!homeID && !targetID))
            continue;
        if (!JAVCalendarItemIsSyncable(item)) {
            JAVDaemonLog().error("Not removing %{public}@ from its calendar: it does not take "
                                 "part in sync",
                                 id);
            continue;
        }
        _removeIdentifierForDeletedEntity(item);
        if (type == kCalEntityTypeTask)
            CalRemoveTask(database_, item);
        else
            CalRemoveEvent(database_, item);
    }
}

// ---- G to J: side properties of imported items ----------------------------------------------

// The wearer's attendee of an event that invites them: none when they organize it.
static CalAttendeeRef invitedSelfAmong(const std::vector<CalAttendeeRef>& attendees,
                                       const CalOrganizerRef& organizer) {
    auto self = std::find_if(attendees.begin(), attendees.end(), CalAttendeeIsSelf);
    return CalEventInvitedSelfAttendee(self == attendees.end() ? nullptr : *self, organizer);
}

// Finishes one imported item: side properties first, then the row mapping. A phantom master skips
// the side properties but is still mapped, so that later changes to its record can be matched to
// an identifier.
void JAVEventStore::handleNewEntity(const CalCalendarItemRef& item, JAVICSWrapper& wrapper,
                                    bool phantomMaster) {
    if (!item)
        return;
    if (phantomMaster)
        JAVDaemonLog().notice("%{public}s: Ignoring sidecar data for phantom master with "
                              "identifier: [%{public}@]",
                              kHandleNewEntity, CalCalendarItemCopyUniqueIdentifier(item));
    else
        applySidePropertiesToEntity(item, wrapper);
    auto recordID = CalEntityCopyRecordID(item);
    if (!recordID)
        return;
    // A temporary record identifier belongs to a row that is not saved yet, so a mapping written
    // now would not point to the final row. Such items wait until the next successful save; items
    // that already have a row are mapped at once.
    if (CalRecordIDIsTemporary(recordID))
        _didCreateEntity(item);
    else
        _updateRowMappingForEntity(item);
}

// Copies the record's side data onto an imported event or task. The order matters: the wearer is
// marked among the attendees first, then the invitation is judged by that mark, and the invitation
// status is written after that judgement because it may change the status.
void JAVEventStore::applySidePropertiesToEntity(const CalCalendarItemRef& item,
                                                JAVICSWrapper& wrapper) {
    int type = CalEntityGetType(item);
    if (type != kCalEntityTypeEvent && type != kCalEntityTypeTask)
        return;
    // Side data is keyed by the unique identifier, so an item without one gets none. The caller
    // still goes on to its row mapping.
    auto uid = CalCalendarItemCopyUniqueIdentifier(item);
    if (!uid)
        return;
    const std::string& id = *uid;
    // The item's side data is looked up once for all its reads; the invitation status set
    // below lands in the same entry, so the later read sees it.
    const JAVICSWrapperMetadata& metadata = wrapper.propertiesForCalendarItemIdentifier(id);
    // One read of the participants names the wearer among them and tells an invitation.
    std::vector<CalAttendeeRef> attendees;
    CalOrganizerRef organizer;
    CalCalendarItemCopyAttendeesAndOrganizer(item, &attendees, &organizer);
    // Must come before invitedSelfAmong(), which searches this same attendee list for the one
    // marked as self.
    updateSelfAttendeeForCalendarItem(item, id, metadata, attendees, organizer);
    auto invited = type == kCalEntityTypeEvent ? invitedSelfAmong(attendees, organizer) : nullptr;
    if (invited) {
        auto seen = seenMap();
        // A cancelled event drops its entry in the seen map and raises no notice. Otherwise a
        // notice needs an unanswered status and an end still ahead: an event that ends exactly now
        // is already too late, because the comparison is strict.
        if (CalEventGetStatus(item) == kCalEventStatusCancelled) {
            if (seen)
                seen->deleteInviteByUUID(id);
        } else if (needsResponse(CalAttendeeGetStatus(invited)) &&
                   CalEventGetEndDate(item) > JAVSyncWindow::currentAbsoluteTime()) {
            JAVDaemonLog().notice("we are considering a notification for invitations for event "
                                  "with identifier %{public}@",
                                  id);
            // Without a seen map, or when the map declines, the status that came with the record
            // stands. didShowInvite() is called just when the status was set to unalerted, so a
            // declined invitation is not recorded as shown.
            if (seen && seen->shouldShowInvite(item, id)) {
                wrapper.setInvitationStatus(kCalInvitationStatusUnalerted, id);
                JAVDaemonLog().notice("We've concluded this event needs a response, so set "
                                      "invitation status to unalerted (%d) for event with "
                                      "identifier %{public}@",
                                      kCalInvitationStatusUnalerted, id);
                seen->didShowInvite(item, id);
            }
        }
    }
    uint32_t flags = metadata.calInvitationChangePropertyFlags;
    // Written even when the flags are zero, so that flags from an earlier record do not linger on
    // the event.
    if (type == kCalEntityTypeEvent)
        CalEventSetInvitationChangedProperties(item, int(flags));
    JAVDaemonLog().debug("setting CalInvitationChangedPropertyFlags to 0x%08x for event with "
                         "identifier %{public}@",
                         flags, id);
    updateInvitationStatusForCalendarItem(item, id, metadata);
    // A record without an external identifier leaves the item's present one in place; it does not
    // clear it.
    if (const auto& externalID = metadata.externalID) {
        if (platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
            JAVDaemonLog().debug(
                "setting externalID %{public}@ for event with identifier %{public}@",
                ZULObfuscate(externalID), id);
        CalCalendarItemSetExternalID(item, externalID);
    } else {
        JAVDaemonLog().debug("No externalID in metadata for event with identifier %{public}@", id);
    }
}

// Marks the wearer in two independent steps, as attendee and as organizer. Finding no attendee
// does not stop the organizer check, so a record can settle either role, both or neither.
void JAVEventStore::updateSelfAttendeeForCalendarItem(const CalCalendarItemRef& item,
                                                      const std::string& id,
                                                      const JAVICSWrapperMetadata& metadata,
                                                      const std::vector<CalAttendeeRef>& attendees,
                                                      const CalOrganizerRef& organizer) {
    const auto& email = metadata.selfAttendeeEmail;
    const auto& uuid = metadata.selfAttendeeUUID;
    if (!email && !uuid) {
        JAVDaemonLog().debug("No self attendee email in wrapper for event with identifier "
                             "%{public}@",
                             id);
    } else {
        // Every event has these lines: their texts are hashed only when they are kept.
        const bool debug = platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug);
        if (debug)
            JAVDaemonLog().debug("Self attendee email is %{public}@, and uuid is %{public}@ for "
                                 "event with identifier %{public}@",
                                 ZULObfuscate(email), ZULObfuscate(uuid), id);
        // The first attendee that matches is taken. Email goes before address for one attendee,
        // not across the list: if the first attendee matches by address and the second by email,
        // the first wins. The record's UUID is compared with the attendee's address. Without a
        // match, the item's self attendee is left unchanged.
        for (const auto& attendee : attendees) {
            // The address is read only when the email did not name the wearer.
            bool self = email && CalAttendeeCopyEmailAddress(attendee) == email;
            if (!self && uuid)
                self = CalAttendeeCopyAddress(attendee) == uuid;
            if (self) {
                CalCalendarItemSetSelfAttendeeAmong(item, attendee, attendees);
                if (debug)
                    JAVDaemonLog().debug("Found self attendee for event with identifier "
                                         "%{public}@, email = %{public}@, address = %{public}@",
                                         id, ZULObfuscate(email), ZULObfuscate(uuid));
                break;
            }
        }
    }
    // Most records name no self organizer: its addresses are read only for one that does.
    const auto& organizerEmail = metadata.selfOrganizerEmail;
    const auto& organizerUUID = metadata.selfOrganizerUUID;
    // Both values must be in the record, and below both must be on the organizer, before anything
    // is compared.
    if (!organizerEmail || !organizerUUID || !organizer)
        return;
    auto itsEmail = CalOrganizerCopyEmailAddress(organizer);
    auto itsAddress = CalOrganizerCopyAddress(organizer);
    if (!itsEmail || !itsAddress)
        return;
    // One match is enough: an organizer with a different email but the same address is still the
    // wearer. Only when both differ is the organizer left alone.
    if (*itsEmail != *organizerEmail && *itsAddress != *organizerUUID)
        return;
    CalOrganizerSetIsSelf(organizer, true);
    CalCalendarItemSetOrganizer(item, organizer);
    if (platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
        JAVDaemonLog().debug("Determined user is organizer for event with identifier %{public}@, "
                             "email = %{public}@, address = %{public}@",
                             id, ZULObfuscate(organizerEmail), ZULObfuscate(organizerUUID));
}

// Writes whatever the side data now holds: the status that came with the record, or the unalerted
// status that applySidePropertiesToEntity() has just put there. Tasks have no invitation status
// and are passed over.
void JAVEventStore::updateInvitationStatusForCalendarItem(const CalCalendarItemRef& item,
                                                          const std::string& id,
                                                          const JAVICSWrapperMetadata& metadata) {
    if (!isEvent(item))
        return;
    uint32_t status = uint32_t(metadata.invitationStatus);
    JAVDaemonLog().debug("Setting invitation status %{public}@ for event with identifier "
                         "%{public}@",
                         status, id);
    CalEventSetInvitationStatus(item, int(status));
}

// ---- C, K to O: records without ICS data ----------------------------------------------------

void JAVEventStore::performUpdateWithMetadata(JAVICSWrapper& wrapper,
                                              const CalCalendarRef& calendar) {
    JAVDaemonLog().notice("Processing update from the watch, main identifier is %{public}@",
                          wrapper.objectIdentifier());
    // Works in two passes. The first updates single items and collects recurring series; the
    // second handles each series once. A record listing master M and its occurrences at 700000000
    // and 700604800, a week apart, gives one entry for M with two keys, and so one store and one
    // commit instead of three.
    DetachedEventMap detachedEventMap;
    for (const auto& id : identifiersOf(wrapper)) {
        int type = wrapper.entityTypeForCalendarItemWithIdentifier(id);
        if (type == kCalEntityTypeEvent)
            handleCalendarEventWithUniqueIdentifierFromWristel(id, calendar, wrapper,
                                                               detachedEventMap);
        else if (type == kCalEntityTypeTask)
            handleCalendarTaskWithUniqueIdentifierFromWristel(id, calendar, wrapper);
    }
    for (const auto& [masterID, occurrences] : detachedEventMap) {
        auto master = CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
            database_, masterID, kCalEntityTypeEvent, calendar, nullptr);
        if (!master) {
            JAVDaemonLog().error("No calendar item found for main event in recurring series with "
                                 "identifier %{public}@ in calendar with identifier %{public}@",
                                 masterID, calendarIDText(wrapper));
            continue;
        }
        // An empty entry means that the record named the master but none of its occurrences, so
        // the self attendee's status can be set directly on the database record.
        if (occurrences.empty()) {
            handleUpdatedItemFromWristel(master, kCalEntityTypeEvent, wrapper, masterID);
            continue;
        }
        // Statuses are converted here because AGEventStore uses its own scale of participant
        // statuses. The direct path through handleUpdatedItemFromWristel() takes the record's
        // value unconverted, so the two must not be mixed.
        updateMasterEvent(
            master, masterID, CalCalendarCopyUUID(calendar),
            CalAttendeeStatusToAGParticipantStatus(wrapper.attendeeStatusForIdentifier(masterID)),
            occurrences);
    }
}

std::map<std::string, int>&
JAVEventStore::detacheesForIdentifierCreatingIfNeeded(const std::string& identifier,
                                                      DetachedEventMap& detachedEventMap) {
    // Inserting an empty map is itself meaningful: it notes that the master was named, even if no
    // occurrence follows. An existing entry is returned untouched, so a master listed after its
    // occurrences does not lose them.
    return detachedEventMap[identifier];
}

// Sorts one event identifier into an immediate update or the series map. A single event is updated
// at once, and a recurring master gets an entry in the map. A phantom master named by itself is
// ignored. Detached events, and identifiers with no event of their own, go on to be split into
// master and occurrence.
void JAVEventStore::handleCalendarEventWithUniqueIdentifierFromWristel(
    const std::string& id, const CalCalendarRef& calendar, JAVICSWrapper& wrapper,
    DetachedEventMap& detachedEventMap) {
    auto event = CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
        database_, id, kCalEntityTypeEvent, calendar, nullptr);
    if (event && !CalEventIsDetached(event)) {
        if (!CalEventIsRecurring(event))
            handleUpdatedItemFromWristel(event, kCalEntityTypeEvent, wrapper, id);
        else if (!CalCalendarItemIsPhantomMaster(event))
            detacheesForIdentifierCreatingIfNeeded(id, detachedEventMap);
        return;
    }
    size_t at = id.find(kJAVRecurrenceIDSeparator);
    // Exactly one separator makes an occurrence identifier: the text before it names the master,
    // the text after it is the occurrence's key. With no separator, or with a second one, the
    // identifier ends in the error below.
    bool twoParts =
        at != std::string::npos && id.find(kJAVRecurrenceIDSeparator, at + 1) == std::string::npos;
    if (twoParts) {
        std::string masterID = id.substr(0, at);
        std::string key = id.substr(at + std::char_traits<char>::length(kJAVRecurrenceIDSeparator));
        auto master = CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
            database_, masterID, kCalEntityTypeEvent, calendar, nullptr);
        if (master) {
            if (CalCalendarItemIsPhantomMaster(master)) {
                // Without the occurrence itself there is nothing to update.
                if (event)
                    handleUpdatedItemFromWristel(event, kCalEntityTypeEvent, wrapper, id);
            } else {
                // The occurrence need not exist as a detached event yet; updateMasterEvent() can
                // fetch it from the series by its date. If the same occurrence is listed twice,
                // the later status replaces the earlier one.
                detacheesForIdentifierCreatingIfNeeded(masterID, detachedEventMap)[key] =
                    CalAttendeeStatusToAGParticipantStatus(wrapper.attendeeStatusForIdentifier(id));
            }
            return;
        }
    }
    JAVDaemonLog().error("No calendar item with identifier %{public}@ in calendar with "
                         "identifier %{public}@",
                         id, calendarIDText(wrapper));
}

void JAVEventStore::handleCalendarTaskWithUniqueIdentifierFromWristel(
    const std::string& id, const CalCalendarRef& calendar, JAVICSWrapper& wrapper) {
    auto task = CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
        database_, id, kCalEntityTypeTask, calendar, nullptr);
    if (!task) {
        JAVDaemonLog().error("No calendar item with identifier %{public}@ in calendar with "
                             "identifier %{public}@",
                             id, calendarIDText(wrapper));
        return;
    }
    handleUpdatedItemFromWristel(task, kCalEntityTypeTask, wrapper, id);
}

// Updates one existing item directly on the database record. For a task it carries over
// completion; for an event it sets the status of the wearer's own attendee.
void JAVEventStore::handleUpdatedItemFromWristel(const CalCalendarItemRef& item, int type,
                                                 JAVICSWrapper& wrapper, const std::string& id) {
    if (type == kCalEntityTypeTask) {
        JAVDaemonLog().notice("Handling updated task from wristel with summary \"%{public}@\" and "
                              "identifier %{public}@",
                              summaryOf(item), id);
        // A record for a task that is not completed changes nothing, so an existing completion
        // date stays as it is.
        if (!wrapper.isTaskCompleted())
            return;
        CalTaskSetCompletionDate(item, wrapper.taskCompletionDate);
        JAVDaemonLog().notice("Task with identifier %{public}@ is completed, completion date is "
                              "%{public}@",
                              id, platform::Date(wrapper.taskCompletionDate));
        return;
    }
    if (type != kCalEntityTypeEvent)
        return;
    JAVDaemonLog().notice("Handling updated event from wristel with summary \"%{public}@\" and "
                          "identifier %{public}@",
                          summaryOf(item), id);
    // Without a self attendee there is nobody whose answer could be set, so the event is left
    // alone.
    auto attendee = CalCalendarItemCopySelfAttendee(item);
    if (!attendee)
        return;
    int status = wrapper.attendeeStatusForIdentifier(id);
    // An unchanged status returns before the save request at the end, so repeating the same record
    // does not cause another save for this event.
    if (status == CalAttendeeGetStatus(attendee)) {
        JAVDaemonLog().notice("No need to set attendee status, synced value is the same as "
                              "existing value: 0x%08x for event with identifier %{public}@",
                              status, id);
        return;
    }
    CalAttendeeSetStatus(attendee, status);
    JAVDaemonLog().notice("Set self attendee status to 0x%08x for event with identifier %{public}@",
                          status, id);
    // A nonzero status also takes the invitation status back to none. Status 0 is stored on the
    // attendee but leaves the invitation status alone.
    if (status != 0) {
        JAVDaemonLog().notice("Set invitation status to none for event with identifier %{public}@",
                              id);
        CalEventSetInvitationStatus(item, kCalInvitationStatusNone);
    }
    orNeedsSave(true);
}

// Updates a recurring series through an AGEventStore, which can hand out a single occurrence by
// date, something the direct path cannot do. A true result means that the final commit succeeded;
// an occurrence that was skipped or could not be saved is logged and does not change the result.
bool JAVEventStore::updateMasterEvent(const CalEventRef& master, const std::string& masterID,
                                      const std::optional<std::string>& calendarIdentifier,
                                      int masterStatus,
                                      const std::map<std::string, int>& detachedEvents) {
    JAVDaemonLog().notice("Handling updated master event from wristel with participationStatus "
                          "%d, summary \"%{public}@\", and identifier %{public}@",
                          masterStatus, summaryOf(master), masterID);
    int64_t row = CalCalendarItemGetRowID(master);
    // The master's row number is what eventForUID() below uses to find an occurrence, so a master
    // without one ends the update before a store is opened.
    if (row == -1) {
        JAVDaemonLog().error("Can't get row id for master with identifier %{public}@ to set "
                             "attendee status for recurring series",
                             masterID);
        return false;
    }
    auto store = AGEventStore::init();
    if (!store)
        return false;
    platform::Value rowNumber(row);
    std::map<CalAbsoluteTime, std::shared_ptr<AGEvent>> occurrences;
    std::shared_ptr<AGEvent> found;
    // The lookup takes no calendar and may return events from several, so each candidate's
    // calendar is compared with the wanted one and the first match is used. A missing identifier
    // on either side is no match.
    for (const auto& candidate : store->calendarItemsWithExternalIdentifier(masterID)) {
        JAVDaemonLog().notice("Checking for calendar match for event %{public}@ with identifier "
                              "%{public}@",
                              ZULObfuscate(candidate->title()),
                              candidate->calendarItemExternalIdentifier());
        auto itsCalendar = candidate->calendar();
        auto itsID = itsCalendar ? itsCalendar->calendarIdentifier() : std::nullopt;
        JAVDaemonLog().notice("Checking for match on calendar, we want %{public}@, "
                              "calendarIdentifier is %{public}@",
                              calendarIdentifier, itsID);
        if (itsID && calendarIdentifier && *itsID == *calendarIdentifier) {
            found = candidate;
            break;
        }
    }
    if (found) {
        JAVDaemonLog().notice("Handling master event from wristel with participation status %d, "
                              "summary \"%{public}@\", and identifier %{public}@",
                              masterStatus, summaryOf(master), masterID);
        updateEvent(found, masterID, *store, CalEventGetStartDate(master), masterStatus, masterID,
                    true);
        // Keyed by the original start, not the current one, because an occurrence's key names its
        // place in the series. An occurrence moved from 700000000 to 700003600 is still found
        // under 700000000. Detached events without an original start are left out of the map.
        for (const auto& detached : found->detachedItems())
            if (auto start = detached->originalStartDate())
                occurrences[*start] = detached;
    } else {
        JAVDaemonLog().error("Couldn't get master event for recurring event sequence with "
                             "identifier %{public}@, but we'll check for detached events in case "
                             "those are still around",
                             masterID);
    }
    // Runs even if no master matched. The map is then empty, and each occurrence is requested from
    // the store by row number and date.
    for (const auto& [key, status] : detachedEvents) {
        CalAbsoluteTime date = CalAbsoluteTime(occurrenceSecondsOfKey(key));
        std::string occurrenceID = masterID + kJAVRecurrenceIDSeparator + key;
        std::shared_ptr<AGEvent> event;
        // The date must match exactly. An existing detached event is reused, so its own changes
        // are kept; otherwise the occurrence is taken from the series.
        if (auto it = occurrences.find(date); it != occurrences.end()) {
            JAVDaemonLog().notice("Using existing detached event");
            event = AGEvent::initWithPersistentObject(it->second->persistentObject(), std::nullopt);
        } else {
            JAVDaemonLog().notice("Grabbing recurrence to use for detached event");
            event = store->eventForUID(rowNumber, date);
        }
        if (!event) {
            JAVDaemonLog().error("Failed to get/create event with identifier %{public}@ to set "
                                 "attendee status %d, skipping event",
                                 occurrenceID, status);
            continue;
        }
        JAVDaemonLog().notice("Handling updated detached event from wristel with participation "
                              "status %d, summary \"%{public}@\", and identifier %{public}@.",
                              status, ZULObfuscate(event->title()), occurrenceID);
        updateEvent(event, occurrenceID, *store, date, status, masterID, false);
    }
    platform::Error error;
    // One commit covers the master and its occurrences, after the individual saves were made in
    // updateEvent().
    if (!store->commit(&error)) {
        JAVDaemonLog().error("Failed to commit after saving recurring event series with master "
                             "identifier %{public}@. Error =  %{public}@",
                             masterID, error);
        return false;
    }
    return true;
}

// Sets one participation status and saves the event into the given store; the caller commits. An
// unchanged status returns true without a save, so false always stands for a failed save.
bool JAVEventStore::updateEvent(const std::shared_ptr<AGEvent>& event, const std::string& id,
                                AGEventStore& eventStore, CalAbsoluteTime, int status,
                                const std::string&, bool isMaster) {
    if (event->participationStatus() == status) {
        JAVDaemonLog().notice("Participant status did not change. No need to save event with "
                              "identifier %{public}@, externalID is %{public}@",
                              id, ZULObfuscate(event->externalID()));
        return true;
    }
    event->setParticipationStatus(status);
    // Relies on the numeric order of the participant statuses: accepted and everything numbered
    // above it ends the invitation, while lower values leave its status alone.
    if (status >= kAGParticipantStatusAccepted) {
        event->setInvitationStatus(kCalInvitationStatusNone);
        JAVDaemonLog().notice("Set invitation status to none for event with identifier %{public}@",
                              id);
    }
    platform::Error error;
    // A change to the master is saved for the series' future events, but an answer for one
    // occurrence must stay with that occurrence and not spread to those after it.
    int span = isMaster ? AGEventStore::kSpanFutureEvents : AGEventStore::kSpanThisEvent;
    if (!eventStore.saveEvent(event, span, false, &error)) {
        JAVDaemonLog().error("Failed to save event with identifier %{public}@. Error =  %{public}@",
                             id, error);
        return false;
    }
    JAVDaemonLog().notice("Saved event with identifier %{public}@, externalID is %{public}@", id,
                          ZULObfuscate(event->externalID()));
    return true;
}
