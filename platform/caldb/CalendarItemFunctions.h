#pragma once

// Calendar items (events and tasks), their participants and alarms, the calendar and store
// functions beyond the stored attributes, and removal. Included by CalendarDatabase.h.

#include "platform/caldb/CalendarDatabase.h"

#include <optional>
#include <string>
#include <vector>

// ---- Calendars and stores --------------------------------------------------------------------

std::optional<std::string> CalCalendarCopyUUID(const CalCalendarRef& cal);
// The title to show: the default local calendar's missing title reads "Calendar".
std::optional<std::string> CalCalendarCopyTitle(const CalCalendarRef& cal);
// The color string, else the default color.
std::optional<std::string> CalCalendarGetColorStringForDisplay(const CalCalendarRef& cal);
// `type` 2 (events) or 3 (tasks).
bool CalCalendarCanContainEntityType(const CalCalendarRef& cal, int type);
// The row number, the calendar's unique ID number; -1 while unsaved.
int64_t CalCalendarGetUID(const CalCalendarRef& cal);
CalStoreRef CalCalendarCopyStore(const CalCalendarRef& cal);
std::vector<CalEventRef> CalCalendarCopyEvents(const CalCalendarRef& cal);
std::vector<CalTaskRef> CalCalendarCopyTasks(const CalCalendarRef& cal);
std::vector<CalCalendarRef> CalStoreCopyCalendars(const CalStoreRef& store);

// ---- Items -----------------------------------------------------------------------------------

std::optional<std::string> CalCalendarItemCopyUniqueIdentifier(const CalCalendarItemRef& item);
void CalCalendarItemSetUniqueIdentifier(const CalCalendarItemRef& item, const std::string& uid);
CalCalendarRef CalCalendarItemCopyCalendar(const CalCalendarItemRef& item);
// -1 without a permanent row.
int64_t CalCalendarItemGetRowID(const CalCalendarItemRef& item);
std::optional<std::string> CalCalendarItemCopySummary(const CalCalendarItemRef& item);
void CalCalendarItemSetSummary(const CalCalendarItemRef& item,
                               const std::optional<std::string>& summary);
bool CalCalendarItemIsPhantomMaster(const CalCalendarItemRef& item);
void CalCalendarItemSetPhantomMaster(const CalCalendarItemRef& item, bool phantom);
std::optional<std::string> CalCalendarItemCopyExternalID(const CalCalendarItemRef& item);
void CalCalendarItemSetExternalID(const CalCalendarItemRef& item,
                                  const std::optional<std::string>& id);

std::vector<CalAttendeeRef> CalCalendarItemCopyAttendees(const CalCalendarItemRef& item);
void CalCalendarItemAddAttendee(const CalCalendarItemRef& item, const CalAttendeeRef& attendee);
void CalCalendarItemRemoveAttendee(const CalCalendarItemRef& item, const CalAttendeeRef& attendee);
CalAttendeeRef CalCalendarItemCopySelfAttendee(const CalCalendarItemRef& item);
// Adds the attendee when it is not one yet and marks it as the wearer; the others are not.
void CalCalendarItemSetSelfAttendee(const CalCalendarItemRef& item, const CalAttendeeRef& attendee);
// The same, for a caller that has just read the item's attendees: they are not read again.
void CalCalendarItemSetSelfAttendeeAmong(const CalCalendarItemRef& item,
                                         const CalAttendeeRef& attendee,
                                         std::vector<CalAttendeeRef> attendees);
CalOrganizerRef CalCalendarItemCopyOrganizer(const CalCalendarItemRef& item);
// Both of the above out of one read of the item's participants.
void CalCalendarItemCopySelfAttendeeAndOrganizer(const CalCalendarItemRef& item,
                                                 CalAttendeeRef* self, CalOrganizerRef* organizer);
// The attendees in the item's order and the organizer, out of one read of its participants.
void CalCalendarItemCopyAttendeesAndOrganizer(const CalCalendarItemRef& item,
                                              std::vector<CalAttendeeRef>* attendees,
                                              CalOrganizerRef* organizer);
// Replaces the organizer; null removes it.
void CalCalendarItemSetOrganizer(const CalCalendarItemRef& item, const CalOrganizerRef& organizer);
std::vector<CalAlarmRef> CalCalendarItemCopyAlarms(const CalCalendarItemRef& item);
void CalCalendarItemAddAlarm(const CalCalendarItemRef& item, const CalAlarmRef& alarm);
void CalCalendarItemRemoveAlarm(const CalCalendarItemRef& item, const CalAlarmRef& alarm);

// ---- Events ----------------------------------------------------------------------------------

CalAbsoluteTime CalEventGetStartDate(const CalEventRef& event);
void CalEventSetStartDate(const CalEventRef& event, CalAbsoluteTime date);
CalAbsoluteTime CalEventGetEndDate(const CalEventRef& event);
void CalEventSetEndDate(const CalEventRef& event, CalAbsoluteTime date);
bool CalEventIsAllDay(const CalEventRef& event);
void CalEventSetAllDay(const CalEventRef& event, bool allDay);
// The start's time-zone name; none for floating or UTC times.
std::optional<std::string> CalEventCopyStartTimeZone(const CalEventRef& event);
void CalEventSetStartTimeZone(const CalEventRef& event, const std::optional<std::string>& tz);
std::optional<std::string> CalEventCopyLocation_Deprecated(const CalEventRef& event);
void CalEventSetLocation(const CalEventRef& event, const std::optional<std::string>& location);
// The recurrence rule as iCalendar RRULE text.
std::optional<std::string> CalEventCopyRecurrenceRule(const CalEventRef& event);
void CalEventSetRecurrenceRule(const CalEventRef& event, const std::optional<std::string>& rule);
bool CalEventIsRecurring(const CalEventRef& event);
bool CalEventIsDetached(const CalEventRef& event);
// The master of a detached occurrence.
CalEventRef CalEventCopyOriginalEvent(const CalEventRef& event);
CalAbsoluteTime CalEventGetOriginalStartDate(const CalEventRef& event);
// Makes `event` the detached occurrence of `master` that started at `originalStart`.
void CalEventSetOriginalEvent(const CalEventRef& event, const CalEventRef& master,
                              CalAbsoluteTime originalStart);
std::vector<CalEventRef> CalEventCopyDetachedEvents(const CalEventRef& event);
// An invitation: the wearer attends and does not organise.
bool CalEventIsInvite(const CalEventRef& event);
// The wearer's attendee when `event` is an invitation, else null: whether it is one and how the
// wearer answered it, from one read of its participants.
CalAttendeeRef CalEventCopyInvitedSelfAttendee(const CalEventRef& event);
// `self`, the wearer's attendee, unless the wearer organises the event: whom it invites.
CalAttendeeRef CalEventInvitedSelfAttendee(const CalAttendeeRef& self,
                                           const CalOrganizerRef& organizer);
int CalEventGetStatus(const CalEventRef& event);
void CalEventSetStatus(const CalEventRef& event, int status);
// The self attendee's status, else kCalAttendeeStatusNeedsAction.
int CalEventGetParticipationStatus(const CalEventRef& event);
int CalEventGetInvitationStatus(const CalEventRef& event);
void CalEventSetInvitationStatus(const CalEventRef& event, int status);
int CalEventGetInvitationChangedProperties(const CalEventRef& event);
void CalEventSetInvitationChangedProperties(const CalEventRef& event, int flags);
// iCalendar properties the database has no column for, kept as their text lines.
std::optional<std::string> CalCalendarItemCopyExtraProperties(const CalCalendarItemRef& item);
void CalCalendarItemSetExtraProperties(const CalCalendarItemRef& item,
                                       const std::optional<std::string>& lines);

// ---- Tasks -----------------------------------------------------------------------------------

std::optional<CalAbsoluteTime> CalTaskCopyCompletionDate(const CalTaskRef& task);
void CalTaskSetCompletionDate(const CalTaskRef& task, std::optional<CalAbsoluteTime> date);

// ---- Participants and alarms -----------------------------------------------------------------

std::optional<std::string> CalAttendeeCopyEmailAddress(const CalAttendeeRef& attendee);
void CalAttendeeSetEmailAddress(const CalAttendeeRef& attendee,
                                const std::optional<std::string>& email);
// The address as a URL string ("mailto:…").
std::optional<std::string> CalAttendeeCopyAddress(const CalAttendeeRef& attendee);
void CalAttendeeSetAddress(const CalAttendeeRef& attendee,
                           const std::optional<std::string>& address);
int CalAttendeeGetStatus(const CalAttendeeRef& attendee);
void CalAttendeeSetStatus(const CalAttendeeRef& attendee, int status);
bool CalAttendeeIsSelf(const CalAttendeeRef& attendee);
std::optional<std::string> CalOrganizerCopyEmailAddress(const CalOrganizerRef& organizer);
void CalOrganizerSetEmailAddress(const CalOrganizerRef& organizer,
                                 const std::optional<std::string>& email);
std::optional<std::string> CalOrganizerCopyAddress(const CalOrganizerRef& organizer);
void CalOrganizerSetAddress(const CalOrganizerRef& organizer,
                            const std::optional<std::string>& address);
bool CalOrganizerIsSelf(const CalOrganizerRef& organizer);
void CalOrganizerSetIsSelf(const CalOrganizerRef& organizer, bool isSelf);
bool CalAlarmHasLocation(const CalAlarmRef& alarm);
void CalAlarmSetHasLocation(const CalAlarmRef& alarm, bool hasLocation);
std::optional<std::string> CalAlarmCopyExternalID(const CalAlarmRef& alarm);
void CalAlarmSetExternalID(const CalAlarmRef& alarm, const std::optional<std::string>& id);
// Seconds from the item's start; none for an absolute or location alarm.
std::optional<double> CalAlarmCopyTriggerOffset(const CalAlarmRef& alarm);
void CalAlarmSetTriggerOffset(const CalAlarmRef& alarm, std::optional<double> offset);

// ---- Removal ---------------------------------------------------------------------------------

// A store takes its calendars and their items with it.
void CalRemoveStore(const CalDatabaseRef& db, const CalStoreRef& store);
void CalRemoveCalendar(const CalDatabaseRef& db, const CalCalendarRef& cal);
// Leaves the event's detached occurrences.
void CalRemoveEvent(const CalDatabaseRef& db, const CalEventRef& event);
void CalRemoveEventAndDetachedEvents(const CalDatabaseRef& db, const CalEventRef& event);
void CalRemoveTask(const CalDatabaseRef& db, const CalTaskRef& task);
