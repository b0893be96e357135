/*
 * Reads and writes calendars, items, participants and alarms as named columns of database
 * entities, and marks entities as removed. Plain getters and setters hand a table and a column
 * name to shared helpers, while lists come from childrenOf, which finds children by the column
 * that points at their owner. Events and tasks share one table and differ by entity type;
 * attendees and organizers share another and differ by the role column. The self marks on the
 * attendee and on the organizer together decide whether an event counts as an invitation.
 */
#include "platform/caldb/CalendarDatabase.h"

#include "platform/caldb/CalAccess.h"

using namespace platform;
using namespace platform::caldb;

static constexpr TableId kItem = TableId::CalendarItem;
static constexpr TableId kCal = TableId::Calendar;
static constexpr TableId kPart = TableId::Participant;
static constexpr TableId kAlarm = TableId::Alarm;
static constexpr const char* kDefaultColor = "#1BADF8FF";

static bool isItem(const CalEntityRef& e) { return e && e->table() == kItem; }

// Finds the rows of `table` whose `column` refers to `owner`, limited to one entity type. The
// owner supplies the database through its lock, so an owner that can't be locked gives an empty
// list; callers check the owner's table first.
static std::vector<CalEntityRef> childrenOf(const CalEntityRef& owner, TableId table, int type,
                                            std::string_view column) {
    EntityLock lock(owner);
    if (!lock)
        return {};
    return lock.db()->children(table, type, column, owner);
}

// Reads all of the item's participants and keeps those with the given role, in the order
// childrenOf returned them. The result is a separate list, so callers can remove or relink
// entities while they walk it.
static std::vector<CalEntityRef> participants(const CalCalendarItemRef& item, int role) {
    std::vector<CalEntityRef> out;
    if (!isItem(item))
        return out;
    for (auto& p : childrenOf(item, kPart, kCalEntityTypeParticipant, "item_id"))
        if (intOf(p, kPart, "role") == role)
            out.push_back(p);
    return out;
}

static void removeEntity(const CalEntityRef& e) {
    EntityLock lock(e);
    if (lock)
        lock.db()->markRemoved(e);
}

// ---- Calendars and stores --------------------------------------------------------------------

std::optional<std::string> CalCalendarCopyUUID(const CalCalendarRef& cal) {
    return textOf(cal, kCal, "UUID");
}

std::optional<std::string> CalCalendarCopyTitle(const CalCalendarRef& cal) {
    auto title = textOf(cal, kCal, "title");
    // A title that was read is returned as it is. A null reference or one from another table also
    // leaves here with no title, before the lookup below dereferences it.
    if (title || !cal || cal->table() != kCal)
        return title;
    auto db = cal->database();
    // Without a database, local stays null. cal isn't null at this point, so the comparison is
    // then false and no title is returned.
    auto local = db ? CalDatabaseCopyDefaultLocalCalendar(db) : nullptr;
    return local == cal ? std::optional<std::string>("Calendar") : std::nullopt;
}

std::optional<std::string> CalCalendarGetColorStringForDisplay(const CalCalendarRef& cal) {
    auto color = textOf(cal, kCal, "color_string");
    // The default is for calendars without a color: when no color was read, a null reference or
    // another table's entity gets no string at all.
    if (color || !cal || cal->table() != kCal)
        return color;
    return std::string(kDefaultColor);
}

bool CalCalendarCanContainEntityType(const CalCalendarRef& cal, int type) {
    // The mask holds a bit for events and one for tasks, so a calendar can allow either, both or
    // neither. With just the events bit set, the event type gives true and the task type false;
    // other types give false whatever the mask.
    int mask = intOf(cal, kCal, "entity_mask");
    if (type == kCalEntityTypeEvent)
        return mask & kCalCalendarEntityMaskEvents;
    if (type == kCalEntityTypeTask)
        return mask & kCalCalendarEntityMaskTasks;
    return false;
}

int64_t CalCalendarGetUID(const CalCalendarRef& cal) {
    EntityLock lock(cal);
    return lock && cal->table() == kCal ? cal->row() : -1;
}

CalStoreRef CalCalendarCopyStore(const CalCalendarRef& cal) {
    return refOf(cal, kCal, "store_id", TableId::Store, kCalEntityTypeStore);
}

std::vector<CalEventRef> CalCalendarCopyEvents(const CalCalendarRef& cal) {
    if (!cal || cal->table() != kCal)
        return {};
    return childrenOf(cal, kItem, kCalEntityTypeEvent, "calendar_id");
}

std::vector<CalTaskRef> CalCalendarCopyTasks(const CalCalendarRef& cal) {
    if (!cal || cal->table() != kCal)
        return {};
    return childrenOf(cal, kItem, kCalEntityTypeTask, "calendar_id");
}

std::vector<CalCalendarRef> CalStoreCopyCalendars(const CalStoreRef& store) {
    if (!store || store->table() != TableId::Store)
        return {};
    return childrenOf(store, kCal, kCalEntityTypeCalendar, "store_id");
}

// ---- Items -----------------------------------------------------------------------------------

std::optional<std::string> CalCalendarItemCopyUniqueIdentifier(const CalCalendarItemRef& item) {
    return textOf(item, kItem, "unique_identifier");
}
void CalCalendarItemSetUniqueIdentifier(const CalCalendarItemRef& item, const std::string& uid) {
    setText(item, kItem, "unique_identifier", uid);
}
CalCalendarRef CalCalendarItemCopyCalendar(const CalCalendarItemRef& item) {
    return refOf(item, kItem, "calendar_id", kCal, kCalEntityTypeCalendar);
}
int64_t CalCalendarItemGetRowID(const CalCalendarItemRef& item) {
    EntityLock lock(item);
    return lock && isItem(item) ? item->row() : -1;
}
std::optional<std::string> CalCalendarItemCopySummary(const CalCalendarItemRef& item) {
    return textOf(item, kItem, "summary");
}
void CalCalendarItemSetSummary(const CalCalendarItemRef& item,
                               const std::optional<std::string>& summary) {
    setText(item, kItem, "summary", summary);
}
bool CalCalendarItemIsPhantomMaster(const CalCalendarItemRef& item) {
    return boolOf(item, kItem, "is_phantom_master");
}
void CalCalendarItemSetPhantomMaster(const CalCalendarItemRef& item, bool phantom) {
    setBool(item, kItem, "is_phantom_master", phantom);
}
std::optional<std::string> CalCalendarItemCopyExternalID(const CalCalendarItemRef& item) {
    return textOf(item, kItem, "external_id");
}
void CalCalendarItemSetExternalID(const CalCalendarItemRef& item,
                                  const std::optional<std::string>& id) {
    setText(item, kItem, "external_id", id);
}

std::vector<CalAttendeeRef> CalCalendarItemCopyAttendees(const CalCalendarItemRef& item) {
    return participants(item, kParticipantRoleAttendee);
}

void CalCalendarItemAddAttendee(const CalCalendarItemRef& item, const CalAttendeeRef& attendee) {
    if (!isItem(item) || !attendee || attendee->table() != kPart)
        return;
    // Role and owner are both needed: participants looks entities up by item_id and then filters
    // by role. An organizer passed here turns into an attendee, and since an entity has one
    // item_id, an attendee of another item moves to this one.
    setInt(attendee, kPart, "role", kParticipantRoleAttendee);
    setRefOf(attendee, kPart, "item_id", item);
}

// Searches the item's own attendees for the one given, so an organizer, another item's attendee or
// null leaves the item unchanged.
void CalCalendarItemRemoveAttendee(const CalCalendarItemRef& item, const CalAttendeeRef& attendee) {
    for (auto& a : participants(item, kParticipantRoleAttendee))
        if (a == attendee)
            removeEntity(a);
}

CalAttendeeRef CalCalendarItemCopySelfAttendee(const CalCalendarItemRef& item) {
    for (auto& a : participants(item, kParticipantRoleAttendee))
        if (boolOf(a, kPart, "is_self"))
            return a;
    return nullptr;
}

void CalCalendarItemSetSelfAttendee(const CalCalendarItemRef& item, const CalAttendeeRef& attendee) {
    if (isItem(item))
        CalCalendarItemSetSelfAttendeeAmong(item, attendee,
                                            participants(item, kParticipantRoleAttendee));
}

// The list is taken by value because a newly added attendee is appended to it. It has to hold the
// item's current attendees: one that is left out keeps its old mark, and if it is the chosen one
// it is linked again.
void CalCalendarItemSetSelfAttendeeAmong(const CalCalendarItemRef& item,
                                         const CalAttendeeRef& attendee,
                                         std::vector<CalAttendeeRef> all) {
    if (!isItem(item))
        return;
    // A null attendee skips the addition, and the loop below then matches nobody, which clears the
    // mark from those that had it.
    if (attendee && std::find(all.begin(), all.end(), attendee) == all.end()) {
        CalCalendarItemAddAttendee(item, attendee);
        all.push_back(attendee);
    }
    // Writes just the marks that change. With A marked and B chosen, A goes from true to false and
    // B from false to true; a second call with B finds both as wanted and writes nothing.
    for (auto& a : all)
        if (boolOf(a, kPart, "is_self") != (a == attendee))
            setBool(a, kPart, "is_self", a == attendee);
}

CalOrganizerRef CalCalendarItemCopyOrganizer(const CalCalendarItemRef& item) {
    auto all = participants(item, kParticipantRoleOrganizer);
    return all.empty() ? nullptr : all.front();
}

// Both output pointers must be valid, as they are reset before the item is checked; a null or
// non-item reference therefore leaves both results null.
void CalCalendarItemCopySelfAttendeeAndOrganizer(const CalCalendarItemRef& item,
                                                 CalAttendeeRef* self, CalOrganizerRef* organizer) {
    *self = nullptr;
    *organizer = nullptr;
    if (!isItem(item))
        return;
    for (auto& p : childrenOf(item, kPart, kCalEntityTypeParticipant, "item_id")) {
        int role = intOf(p, kPart, "role");
        // The first marked attendee and the first organizer win, as in the two single getters. The
        // filled slot is tested before is_self, which saves reading that column for later
        // attendees.
        if (role == kParticipantRoleAttendee && !*self && boolOf(p, kPart, "is_self"))
            *self = p;
        else if (role == kParticipantRoleOrganizer && !*organizer)
            *organizer = p;
    }
}

void CalCalendarItemCopyAttendeesAndOrganizer(const CalCalendarItemRef& item,
                                              std::vector<CalAttendeeRef>* attendees,
                                              CalOrganizerRef* organizer) {
    attendees->clear();
    *organizer = nullptr;
    if (!isItem(item))
        return;
    for (auto& p : childrenOf(item, kPart, kCalEntityTypeParticipant, "item_id")) {
        int role = intOf(p, kPart, "role");
        if (role == kParticipantRoleAttendee)
            attendees->push_back(p);
        else if (role == kParticipantRoleOrganizer && !*organizer)
            *organizer = p;
    }
}

void CalCalendarItemSetOrganizer(const CalCalendarItemRef& item, const CalOrganizerRef& organizer) {
    if (!isItem(item))
        return;
    // Old organizers go first, except the new one if it is already linked, so setting the same
    // organizer again doesn't remove it. A null organizer differs from all of them, so they are
    // all removed and the function ends at the next check.
    for (auto& o : participants(item, kParticipantRoleOrganizer))
        if (o != organizer)
            removeEntity(o);
    if (!organizer || organizer->table() != kPart)
        return;
    setInt(organizer, kPart, "role", kParticipantRoleOrganizer);
    setRefOf(organizer, kPart, "item_id", item);
}

std::vector<CalAlarmRef> CalCalendarItemCopyAlarms(const CalCalendarItemRef& item) {
    if (!isItem(item))
        return {};
    return childrenOf(item, kAlarm, kCalEntityTypeAlarm, "item_id");
}

void CalCalendarItemAddAlarm(const CalCalendarItemRef& item, const CalAlarmRef& alarm) {
    if (isItem(item) && alarm && alarm->table() == kAlarm)
        setRefOf(alarm, kAlarm, "item_id", item);
}

void CalCalendarItemRemoveAlarm(const CalCalendarItemRef& item, const CalAlarmRef& alarm) {
    for (auto& a : CalCalendarItemCopyAlarms(item))
        if (a == alarm)
            removeEntity(a);
}

std::optional<std::string> CalCalendarItemCopyExtraProperties(const CalCalendarItemRef& item) {
    return textOf(item, kItem, "extra_properties");
}
void CalCalendarItemSetExtraProperties(const CalCalendarItemRef& item,
                                       const std::optional<std::string>& lines) {
    setText(item, kItem, "extra_properties", lines);
}

// ---- Events ----------------------------------------------------------------------------------

CalAbsoluteTime CalEventGetStartDate(const CalEventRef& e) {
    // A missing date reads as 0, which the caller can't tell from a stored 0. The end date and the
    // original start date behave the same way.
    return optRealOf(e, kItem, "start_date").value_or(0);
}
void CalEventSetStartDate(const CalEventRef& e, CalAbsoluteTime d) {
    setOptReal(e, kItem, "start_date", d);
}
CalAbsoluteTime CalEventGetEndDate(const CalEventRef& e) {
    return optRealOf(e, kItem, "end_date").value_or(0);
}
void CalEventSetEndDate(const CalEventRef& e, CalAbsoluteTime d) {
    setOptReal(e, kItem, "end_date", d);
}
bool CalEventIsAllDay(const CalEventRef& e) { return boolOf(e, kItem, "all_day"); }
void CalEventSetAllDay(const CalEventRef& e, bool allDay) { setBool(e, kItem, "all_day", allDay); }
std::optional<std::string> CalEventCopyStartTimeZone(const CalEventRef& e) {
    return textOf(e, kItem, "start_tz");
}
void CalEventSetStartTimeZone(const CalEventRef& e, const std::optional<std::string>& tz) {
    setText(e, kItem, "start_tz", tz);
}
std::optional<std::string> CalEventCopyLocation_Deprecated(const CalEventRef& e) {
    return textOf(e, kItem, "location");
}
void CalEventSetLocation(const CalEventRef& e, const std::optional<std::string>& location) {
    setText(e, kItem, "location", location);
}
std::optional<std::string> CalEventCopyRecurrenceRule(const CalEventRef& e) {
    return textOf(e, kItem, "rrule");
}
void CalEventSetRecurrenceRule(const CalEventRef& e, const std::optional<std::string>& rule) {
    setText(e, kItem, "rrule", rule);
}
bool CalEventIsRecurring(const CalEventRef& e) {
    auto rule = CalEventCopyRecurrenceRule(e);
    // An empty rule string counts as no recurrence, the same as an absent one.
    return rule && !rule->empty();
}
// Tests for a master without loading it. The link may be a reference still pending or a number
// already stored in the column; checking just one would miss events in the other state.
bool CalEventIsDetached(const CalEventRef& e) {
    EntityLock lock(e);
    if (!lock || !isItem(e))
        return false;
    int index = tableInfo(kItem).indexOf("master_id");
    return e->pendingRef(index) || e->get(index).isNumber();
}
CalEventRef CalEventCopyOriginalEvent(const CalEventRef& e) {
    return refOf(e, kItem, "master_id", kItem, kCalEntityTypeEvent);
}
CalAbsoluteTime CalEventGetOriginalStartDate(const CalEventRef& e) {
    return optRealOf(e, kItem, "original_start_date").value_or(0);
}
void CalEventSetOriginalEvent(const CalEventRef& e, const CalEventRef& master,
                              CalAbsoluteTime originalStart) {
    // A null master is allowed and clears the link; a master from another table is refused before
    // either column changes.
    if (!isItem(e) || (master && !isItem(master)))
        return;
    setRefOf(e, kItem, "master_id", master);
    // The two columns change together: clearing the master also clears the original start. With a
    // null master and an originalStart of 1000, none is stored, not 1000.
    setOptReal(e, kItem, "original_start_date",
               master ? std::optional<double>(originalStart) : std::nullopt);
}
std::vector<CalEventRef> CalEventCopyDetachedEvents(const CalEventRef& e) {
    if (!isItem(e))
        return {};
    return childrenOf(e, kItem, kCalEntityTypeEvent, "master_id");
}
// One read of the participants for both.
bool CalEventIsInvite(const CalEventRef& e) {
    return bool(CalEventCopyInvitedSelfAttendee(e));
}
CalAttendeeRef CalEventCopyInvitedSelfAttendee(const CalEventRef& e) {
    CalAttendeeRef self;
    CalOrganizerRef organizer;
    CalCalendarItemCopySelfAttendeeAndOrganizer(e, &self, &organizer);
    return CalEventInvitedSelfAttendee(self, organizer);
}
CalAttendeeRef CalEventInvitedSelfAttendee(const CalAttendeeRef& self,
                                           const CalOrganizerRef& organizer) {
    // Self is withheld just when an organizer exists and carries the self mark. An event without
    // an organizer, or with an unmarked one, returns self unchanged, and a null self stays null.
    return organizer && CalOrganizerIsSelf(organizer) ? nullptr : self;
}
int CalEventGetStatus(const CalEventRef& e) { return intOf(e, kItem, "status"); }
void CalEventSetStatus(const CalEventRef& e, int status) { setInt(e, kItem, "status", status); }
int CalEventGetParticipationStatus(const CalEventRef& e) {
    // Reads the attendee's own answer whoever organizes the event, so it can give a status for an
    // event that CalEventIsInvite rejects.
    auto self = CalCalendarItemCopySelfAttendee(e);
    return self ? CalAttendeeGetStatus(self) : kCalAttendeeStatusNeedsAction;
}
int CalEventGetInvitationStatus(const CalEventRef& e) {
    return intOf(e, kItem, "invitation_status");
}
void CalEventSetInvitationStatus(const CalEventRef& e, int status) {
    setInt(e, kItem, "invitation_status", status);
}
int CalEventGetInvitationChangedProperties(const CalEventRef& e) {
    return intOf(e, kItem, "invitation_changed_props");
}
void CalEventSetInvitationChangedProperties(const CalEventRef& e, int flags) {
    setInt(e, kItem, "invitation_changed_props", flags);
}

// ---- Tasks -----------------------------------------------------------------------------------

std::optional<CalAbsoluteTime> CalTaskCopyCompletionDate(const CalTaskRef& t) {
    // Absence is passed through here, unlike the event dates, so a task with no completion date
    // differs from one completed at 0.
    return optRealOf(t, kItem, "completion_date");
}
void CalTaskSetCompletionDate(const CalTaskRef& t, std::optional<CalAbsoluteTime> d) {
    setOptReal(t, kItem, "completion_date", d);
}

// ---- Participants and alarms -----------------------------------------------------------------

std::optional<std::string> CalAttendeeCopyEmailAddress(const CalAttendeeRef& a) {
    return textOf(a, kPart, "email");
}
void CalAttendeeSetEmailAddress(const CalAttendeeRef& a, const std::optional<std::string>& v) {
    setText(a, kPart, "email", v);
}
std::optional<std::string> CalAttendeeCopyAddress(const CalAttendeeRef& a) {
    return textOf(a, kPart, "address");
}
void CalAttendeeSetAddress(const CalAttendeeRef& a, const std::optional<std::string>& v) {
    setText(a, kPart, "address", v);
}
int CalAttendeeGetStatus(const CalAttendeeRef& a) { return intOf(a, kPart, "status"); }
void CalAttendeeSetStatus(const CalAttendeeRef& a, int status) {
    setInt(a, kPart, "status", status);
}
bool CalAttendeeIsSelf(const CalAttendeeRef& a) { return boolOf(a, kPart, "is_self"); }
std::optional<std::string> CalOrganizerCopyEmailAddress(const CalOrganizerRef& o) {
    return textOf(o, kPart, "email");
}
void CalOrganizerSetEmailAddress(const CalOrganizerRef& o, const std::optional<std::string>& v) {
    setText(o, kPart, "email", v);
}
std::optional<std::string> CalOrganizerCopyAddress(const CalOrganizerRef& o) {
    return textOf(o, kPart, "address");
}
void CalOrganizerSetAddress(const CalOrganizerRef& o, const std::optional<std::string>& v) {
    setText(o, kPart, "address", v);
}
bool CalOrganizerIsSelf(const CalOrganizerRef& o) { return boolOf(o, kPart, "is_self"); }
// The organizer's mark sits on its own entity. CalCalendarItemSetSelfAttendee works through the
// attendees and leaves the organizer's mark alone, so this one has to be set separately when the
// wearer organizes the event.
void CalOrganizerSetIsSelf(const CalOrganizerRef& o, bool isSelf) {
    setBool(o, kPart, "is_self", isSelf);
}
bool CalAlarmHasLocation(const CalAlarmRef& a) { return boolOf(a, kAlarm, "has_location"); }
void CalAlarmSetHasLocation(const CalAlarmRef& a, bool v) { setBool(a, kAlarm, "has_location", v); }
std::optional<std::string> CalAlarmCopyExternalID(const CalAlarmRef& a) {
    return textOf(a, kAlarm, "external_id");
}
void CalAlarmSetExternalID(const CalAlarmRef& a, const std::optional<std::string>& v) {
    setText(a, kAlarm, "external_id", v);
}
std::optional<double> CalAlarmCopyTriggerOffset(const CalAlarmRef& a) {
    return optRealOf(a, kAlarm, "trigger_offset");
}
void CalAlarmSetTriggerOffset(const CalAlarmRef& a, std::optional<double> v) {
    setOptReal(a, kAlarm, "trigger_offset", v);
}

// ---- Removal ---------------------------------------------------------------------------------

// Only an entity of `table` that belongs to `db`.
static void remove(const CalDatabaseRef& db, const CalEntityRef& e, TableId table) {
    DatabaseLock lock(db);
    // Null is tested ahead of the two dereferences. A mismatch is ignored without a report, so
    // callers get no sign that nothing was removed.
    if (!lock || !e || e->table() != table || e->database() != db)
        return;
    db->markRemoved(e);
}

void CalRemoveStore(const CalDatabaseRef& db, const CalStoreRef& store) {
    remove(db, store, TableId::Store);
}

void CalRemoveCalendar(const CalDatabaseRef& db, const CalCalendarRef& cal) {
    remove(db, cal, kCal);
}

void CalRemoveEvent(const CalDatabaseRef& db, const CalEventRef& event) {
    remove(db, event, kItem);
}

void CalRemoveEventAndDetachedEvents(const CalDatabaseRef& db, const CalEventRef& event) {
    // Held across the whole group, so the lookup and the removals run under one lock. remove locks
    // the database again, which means DatabaseLock has to allow nesting.
    DatabaseLock lock(db);
    if (!lock)
        return;
    // The detached events are found through their link to the event, so they are looked up and
    // marked while the event is still in place.
    for (const auto& detached : CalEventCopyDetachedEvents(event))
        remove(db, detached, kItem);
    remove(db, event, kItem);
}

void CalRemoveTask(const CalDatabaseRef& db, const CalTaskRef& task) {
    remove(db, task, kItem);
}
