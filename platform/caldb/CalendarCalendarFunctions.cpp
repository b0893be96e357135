/*
 * Reads and writes the stored attributes of a calendar entity, one column to a pair of functions.
 * A call names its column as text and goes straight to a typed helper from CalAccess.h, so the
 * helper picked (text, bool, int or blob) has to suit the kind the column has in the schema.
 * Nothing is kept here: the value belongs to the entity passed in, and what a setter writes
 * reaches the file with the next save of the database. Both functions of a pair must name the same
 * column, since a misspelt name is still a valid string and compiles.
 */
#include "platform/caldb/CalendarDatabase.h"

#include "platform/caldb/CalAccess.h"

using namespace platform::caldb;

// The column names below are looked up in this one table, so an accessor for a column of another
// table does not belong here.
static constexpr TableId kTable = TableId::Calendar;

// Hands back the title column as it is stored; nothing here translates it, which is what the
// caller has to do for a title meant to be shown in the user's language.
std::optional<std::string> CalCalendarCopyUnlocalizedTitle(const CalCalendarRef& e) { return textOf(e, kTable, "title"); }
// The optional is passed on whole, so no title (nullopt) and an empty title ("") remain two
// different arguments to setText.
void CalCalendarSetTitle(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "title", v); }
bool CalCalendarIsReadOnly(const CalCalendarRef& e) { return boolOf(e, kTable, "is_read_only"); }
// Marking a calendar read-only stores a flag and no more: the setters in this file do not look at
// it, so a rule against editing such a calendar has to be applied by the caller.
void CalCalendarSetReadOnly(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_read_only", v); }
bool CalCalendarIsHidden(const CalCalendarRef& e) { return boolOf(e, kTable, "is_hidden"); }
void CalCalendarSetHidden(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_hidden", v); }
bool CalCalendarIsImmutable(const CalCalendarRef& e) { return boolOf(e, kTable, "is_immutable"); }
// Stored apart from is_read_only: setting one of the two flags leaves the other as it was.
void CalCalendarSetImmutable(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_immutable", v); }
// The inbox, the notifications collection and sharing invitations are marked by three separate
// flags, not by one value that says what the calendar is. Nothing here keeps them exclusive, so
// code that sorts calendars by these flags has to choose the order in which it tests them.
bool CalCalendarIsInbox(const CalCalendarRef& e) { return boolOf(e, kTable, "is_inbox"); }
void CalCalendarSetIsInbox(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_inbox", v); }
bool CalCalendarIsNotificationsCollection(const CalCalendarRef& e) { return boolOf(e, kTable, "is_notifications_collection"); }
void CalCalendarSetIsNotificationsCollection(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_notifications_collection", v); }
bool CalCalendarIsSharingInvitation(const CalCalendarRef& e) { return boolOf(e, kTable, "is_sharing_invitation"); }
void CalCalendarSetIsSharingInvitation(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_sharing_invitation", v); }
bool CalCalendarIsSubscribed(const CalCalendarRef& e) { return boolOf(e, kTable, "is_subscribed"); }
void CalCalendarSetSubscribed(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_subscribed", v); }
// Held in its own column beside is_subscribed. Setting the holiday flag does not set the
// subscribed flag, so a calendar that is to count as both needs both calls.
bool CalCalendarIsHolidaySubscribedCalendar(const CalCalendarRef& e) { return boolOf(e, kTable, "is_holiday_subscribed"); }
void CalCalendarSetIsHolidaySubscribedCalendar(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_holiday_subscribed", v); }
bool CalCalendarIsFamilyCalendar(const CalCalendarRef& e) { return boolOf(e, kTable, "is_family"); }
void CalCalendarSetIsFamilyCalendar(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_family", v); }
// The getter alone carries the leading underscore; its setter is
// CalCalendarSetIsIgnoringEventAlerts, and the two meet in the same column.
bool _CalCalendarIsIgnoringEventAlerts(const CalCalendarRef& e) { return boolOf(e, kTable, "is_ignoring_event_alerts"); }
void CalCalendarSetIsIgnoringEventAlerts(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_ignoring_event_alerts", v); }
// Concerns notifications about a shared calendar and is independent of the event alerts flag
// above: silencing one leaves the other on.
bool CalCalendarIsIgnoringSharedCalendarNotifications(const CalCalendarRef& e) { return boolOf(e, kTable, "is_ignoring_shared_notifications"); }
void CalCalendarSetIsIgnoringSharedCalendarNotifications(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_ignoring_shared_notifications", v); }
bool CalCalendarIsSchedulingProhibited(const CalCalendarRef& e) { return boolOf(e, kTable, "is_scheduling_prohibited"); }
void CalCalendarSetSchedulingProhibited(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_scheduling_prohibited", v); }
bool CalCalendarIsDefaultCalendarForStore(const CalCalendarRef& e) { return boolOf(e, kTable, "is_default_for_store"); }
// Writes the row of this one calendar. Moving the default from one calendar to another therefore
// takes two calls, false on the former and true on the new one. The default calendars for new
// events and tasks are something else: they are references in the Settings table.
void CalCalendarSetDefaultCalendarForStore(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_default_for_store", v); }
// Goes through the blob helper because a digest is raw bytes, which may hold zeros or sequences
// that are not valid text.
std::optional<platform::Data> CalCalendarCopyDigest(const CalCalendarRef& e) { return blobOf(e, kTable, "digest"); }
void CalCalendarSetDigest(const CalCalendarRef& e, const std::optional<platform::Data>& v) { setBlob(e, kTable, "digest", v); }
std::optional<std::string> CalCalendarCopySymbolicColorName(const CalCalendarRef& e) { return textOf(e, kTable, "symbolic_color_name"); }
void CalCalendarSetSymbolicColorName(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "symbolic_color_name", v); }
// A colour can be stored as a string here and as a symbolic name in the column above. Neither
// setter updates the other column, so a change of colour that touches only one leaves the earlier
// value in the other.
std::optional<std::string> CalCalendarGetColorString(const CalCalendarRef& e) { return textOf(e, kTable, "color_string"); }
void CalCalendarSetColorString(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "color_string", v); }
int CalCalendarGetDisplayOrder(const CalCalendarRef& e) { return intOf(e, kTable, "display_order"); }
// The number is stored as given, with no check that another calendar has it already; code that
// sorts by it needs a second key to settle ties.
void CalCalendarSetDisplayOrder(const CalCalendarRef& e, int v) { setInt(e, kTable, "display_order", v); }
int CalCalendarGetSharingStatus(const CalCalendarRef& e) { return intOf(e, kTable, "sharing_status"); }
// A plain int, not checked against a set of known states before it is stored.
void CalCalendarSetSharingStatus(const CalCalendarRef& e, int v) { setInt(e, kTable, "sharing_status", v); }
std::optional<std::string> CalCalendarCopySharedOwnerName(const CalCalendarRef& e) { return textOf(e, kTable, "shared_owner_name"); }
void CalCalendarSetSharedOwnerName(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "shared_owner_name", v); }
std::optional<std::string> CalCalendarCopySharedOwnerAddress(const CalCalendarRef& e) { return textOf(e, kTable, "shared_owner_address"); }
void CalCalendarSetSharedOwnerAddress(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "shared_owner_address", v); }
// The response to an invitation is a different column from invitation_status further down; the two
// are read and written separately.
int CalCalendarGetSharingInvitationResponse(const CalCalendarRef& e) { return intOf(e, kTable, "sharing_invitation_response"); }
void CalCalendarSetSharingInvitationResponse(const CalCalendarRef& e, int v) { setInt(e, kTable, "sharing_invitation_response", v); }
std::optional<std::string> CalCalendarCopyPublishedURL(const CalCalendarRef& e) { return textOf(e, kTable, "published_url"); }
// Storing an address does not mark the calendar as published: is_published is a flag of its own
// with its own setter.
void CalCalendarSetPublishedURL(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "published_url", v); }
// Whether a calendar may be published, may be shared and is published are three independent flags,
// so clearing this one does not clear is_published.
bool CalCalendarGetCanBePublished(const CalCalendarRef& e) { return boolOf(e, kTable, "can_be_published"); }
void CalCalendarSetCanBePublished(const CalCalendarRef& e, bool v) { setBool(e, kTable, "can_be_published", v); }
bool CalCalendarGetCanBeShared(const CalCalendarRef& e) { return boolOf(e, kTable, "can_be_shared"); }
void CalCalendarSetCanBeShared(const CalCalendarRef& e, bool v) { setBool(e, kTable, "can_be_shared", v); }
bool CalCalendarGetIsPublished(const CalCalendarRef& e) { return boolOf(e, kTable, "is_published"); }
void CalCalendarSetIsPublished(const CalCalendarRef& e, bool v) { setBool(e, kTable, "is_published", v); }
std::optional<std::string> CalCalendarCopyExternalID(const CalCalendarRef& e) { return textOf(e, kTable, "external_id"); }
void CalCalendarSetExternalID(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "external_id", v); }
std::optional<std::string> CalCalendarCopyExternalIdentificationTag(const CalCalendarRef& e) { return textOf(e, kTable, "external_identification_tag"); }
void CalCalendarSetExternalIdentificationTag(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "external_identification_tag", v); }
std::optional<std::string> CalCalendarCopySyncToken(const CalCalendarRef& e) { return textOf(e, kTable, "sync_token"); }
void CalCalendarSetSyncToken(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "sync_token", v); }
// The column is called external_mod_tag, shorter than the function name, so search for the column
// text when looking for other uses.
std::optional<std::string> CalCalendarCopyExternalModificationTag(const CalCalendarRef& e) { return textOf(e, kTable, "external_mod_tag"); }
void CalCalendarSetExternalModificationTag(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "external_mod_tag", v); }
// Kept as bytes and returned uninterpreted, under the shortened column name external_rep.
std::optional<platform::Data> CalCalendarCopyExternalRepresentation(const CalCalendarRef& e) { return blobOf(e, kTable, "external_rep"); }
void CalCalendarSetExternalRepresentation(const CalCalendarRef& e, const std::optional<platform::Data>& v) { setBlob(e, kTable, "external_rep", v); }
int CalCalendarGetInvitationStatus(const CalCalendarRef& e) { return intOf(e, kTable, "invitation_status"); }
void CalCalendarSetInvitationStatus(const CalCalendarRef& e, int v) { setInt(e, kTable, "invitation_status", v); }
bool CalCalendarHasBeenAlerted(const CalCalendarRef& e) { return boolOf(e, kTable, "has_been_alerted"); }
// The counterpart of CalCalendarHasBeenAlerted, although the names differ; passing false makes the
// calendar count as not yet alerted.
void CalCalendarSetAlerted(const CalCalendarRef& e, bool v) { setBool(e, kTable, "has_been_alerted", v); }
std::optional<std::string> CalCalendarCopyNotes(const CalCalendarRef& e) { return textOf(e, kTable, "notes"); }
void CalCalendarSetNotes(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "notes", v); }
std::optional<std::string> CalCalendarCopySubCalAccountID(const CalCalendarRef& e) { return textOf(e, kTable, "subcal_account_id"); }
void CalCalendarSetSubCalAccountID(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "subcal_account_id", v); }
std::optional<std::string> CalCalendarCopyPushKey(const CalCalendarRef& e) { return textOf(e, kTable, "push_key"); }
void CalCalendarSetPushKey(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "push_key", v); }
// The self identity is spread over five columns, from here to the last name. The display name is
// stored text and is not put together from first and last name, so changing a name part leaves it
// as it was.
std::optional<std::string> CalCalendarCopySelfIdentityDisplayName(const CalCalendarRef& e) { return textOf(e, kTable, "self_identity_display_name"); }
void CalCalendarSetSelfIdentityDisplayName(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "self_identity_display_name", v); }
std::optional<std::string> CalCalendarCopySelfIdentityEmail(const CalCalendarRef& e) { return textOf(e, kTable, "self_identity_email"); }
void CalCalendarSetSelfIdentityEmail(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "self_identity_email", v); }
std::optional<std::string> CalCalendarCopySelfIdentityAddress(const CalCalendarRef& e) { return textOf(e, kTable, "self_identity_address"); }
void CalCalendarSetSelfIdentityAddress(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "self_identity_address", v); }
std::optional<std::string> CalCalendarCopySelfIdentityFirstName(const CalCalendarRef& e) { return textOf(e, kTable, "self_identity_first_name"); }
void CalCalendarSetSelfIdentityFirstName(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "self_identity_first_name", v); }
std::optional<std::string> CalCalendarCopySelfIdentityLastName(const CalCalendarRef& e) { return textOf(e, kTable, "self_identity_last_name"); }
void CalCalendarSetSelfIdentityLastName(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "self_identity_last_name", v); }
// Five columns laid out like the self identity but for the owner. They are also apart from
// shared_owner_name and shared_owner_address above, which these setters do not update.
std::optional<std::string> CalCalendarCopyOwnerIdentityDisplayName(const CalCalendarRef& e) { return textOf(e, kTable, "owner_identity_display_name"); }
void CalCalendarSetOwnerIdentityDisplayName(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "owner_identity_display_name", v); }
std::optional<std::string> CalCalendarCopyOwnerIdentityEmail(const CalCalendarRef& e) { return textOf(e, kTable, "owner_identity_email"); }
void CalCalendarSetOwnerIdentityEmail(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "owner_identity_email", v); }
std::optional<std::string> CalCalendarCopyOwnerIdentityAddress(const CalCalendarRef& e) { return textOf(e, kTable, "owner_identity_address"); }
void CalCalendarSetOwnerIdentityAddress(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "owner_identity_address", v); }
std::optional<std::string> CalCalendarCopyOwnerIdentityFirstName(const CalCalendarRef& e) { return textOf(e, kTable, "owner_identity_first_name"); }
void CalCalendarSetOwnerIdentityFirstName(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "owner_identity_first_name", v); }
std::optional<std::string> CalCalendarCopyOwnerIdentityLastName(const CalCalendarRef& e) { return textOf(e, kTable, "owner_identity_last_name"); }
void CalCalendarSetOwnerIdentityLastName(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "owner_identity_last_name", v); }
// Text naming the server kind; the numeric kind of an entity (calendar, event, store) comes from
// CalEntityGetType instead.
std::optional<std::string> CalCalendarCopyType(const CalCalendarRef& e) { return textOf(e, kTable, "type"); }
void CalCalendarSetType(const CalCalendarRef& e, const std::optional<std::string>& v) { setText(e, kTable, "type", v); }
