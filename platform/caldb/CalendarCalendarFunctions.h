#pragma once

// Calendar attributes: one getter and one setter a stored attribute, read from and written to the
// entity (the setter waits for the next save). Included by CalendarDatabase.h.

#include "platform/caldb/CalendarDatabase.h"

#include <cstdint>
#include <optional>
#include <string>

// Copy in a name does not oblige the caller to release anything: the result is an ordinary value
// that cleans up after itself and does not change when the title is set later.
std::optional<std::string> CalCalendarCopyUnlocalizedTitle(const CalCalendarRef& entity);
// Takes nullopt for no title. To make the change lasting, follow it with
// CalDatabaseSaveAndFlushCachesWithConflictPolicy, whose result carries any error;
// CalDatabaseRevert is the call for giving up changes.
void CalCalendarSetTitle(const CalCalendarRef& entity, const std::optional<std::string>& value);
// A plain bool cannot say that the attribute is absent, unlike the optional text getters; a caller
// sees only true or false.
bool CalCalendarIsReadOnly(const CalCalendarRef& entity);
void CalCalendarSetReadOnly(const CalCalendarRef& entity, bool value);
bool CalCalendarIsHidden(const CalCalendarRef& entity);
void CalCalendarSetHidden(const CalCalendarRef& entity, bool value);
bool CalCalendarIsImmutable(const CalCalendarRef& entity);
void CalCalendarSetImmutable(const CalCalendarRef& entity, bool value);
bool CalCalendarIsInbox(const CalCalendarRef& entity);
void CalCalendarSetIsInbox(const CalCalendarRef& entity, bool value);
bool CalCalendarIsNotificationsCollection(const CalCalendarRef& entity);
void CalCalendarSetIsNotificationsCollection(const CalCalendarRef& entity, bool value);
bool CalCalendarIsSharingInvitation(const CalCalendarRef& entity);
void CalCalendarSetIsSharingInvitation(const CalCalendarRef& entity, bool value);
bool CalCalendarIsSubscribed(const CalCalendarRef& entity);
void CalCalendarSetSubscribed(const CalCalendarRef& entity, bool value);
bool CalCalendarIsHolidaySubscribedCalendar(const CalCalendarRef& entity);
void CalCalendarSetIsHolidaySubscribedCalendar(const CalCalendarRef& entity, bool value);
bool CalCalendarIsFamilyCalendar(const CalCalendarRef& entity);
void CalCalendarSetIsFamilyCalendar(const CalCalendarRef& entity, bool value);
// Mind the leading underscore, which the setter below does not have.
bool _CalCalendarIsIgnoringEventAlerts(const CalCalendarRef& entity);
void CalCalendarSetIsIgnoringEventAlerts(const CalCalendarRef& entity, bool value);
bool CalCalendarIsIgnoringSharedCalendarNotifications(const CalCalendarRef& entity);
void CalCalendarSetIsIgnoringSharedCalendarNotifications(const CalCalendarRef& entity, bool value);
bool CalCalendarIsSchedulingProhibited(const CalCalendarRef& entity);
void CalCalendarSetSchedulingProhibited(const CalCalendarRef& entity, bool value);
// Tells whether this calendar carries the default mark within its store. For the calendar that new
// events or tasks go to, ask CalDatabaseCopyDefaultCalendarForNewEvents or
// CalDatabaseCopyDefaultCalendarForNewTasks.
bool CalCalendarIsDefaultCalendarForStore(const CalCalendarRef& entity);
void CalCalendarSetDefaultCalendarForStore(const CalCalendarRef& entity, bool value);
// Nullopt stands for no digest, which is not the same as a digest of zero bytes; test the optional
// before using the data.
std::optional<platform::Data> CalCalendarCopyDigest(const CalCalendarRef& entity);
void CalCalendarSetDigest(const CalCalendarRef& entity, const std::optional<platform::Data>& value);
std::optional<std::string> CalCalendarCopySymbolicColorName(const CalCalendarRef& entity);
void CalCalendarSetSymbolicColorName(const CalCalendarRef& entity, const std::optional<std::string>& value);
// Named Get where the neighbouring text getters say Copy, yet it returns its own string in the
// same way, so the two prefixes need no different handling.
std::optional<std::string> CalCalendarGetColorString(const CalCalendarRef& entity);
void CalCalendarSetColorString(const CalCalendarRef& entity, const std::optional<std::string>& value);
// Says where a calendar stands among others only by comparison; equal numbers are possible, as the
// setter does not look at other calendars.
int CalCalendarGetDisplayOrder(const CalCalendarRef& entity);
void CalCalendarSetDisplayOrder(const CalCalendarRef& entity, int value);
int CalCalendarGetSharingStatus(const CalCalendarRef& entity);
void CalCalendarSetSharingStatus(const CalCalendarRef& entity, int value);
std::optional<std::string> CalCalendarCopySharedOwnerName(const CalCalendarRef& entity);
void CalCalendarSetSharedOwnerName(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopySharedOwnerAddress(const CalCalendarRef& entity);
void CalCalendarSetSharedOwnerAddress(const CalCalendarRef& entity, const std::optional<std::string>& value);
// Not to be confused with CalCalendarGetInvitationStatus below: each reads a column of its own,
// and setting one does not move the other.
int CalCalendarGetSharingInvitationResponse(const CalCalendarRef& entity);
void CalCalendarSetSharingInvitationResponse(const CalCalendarRef& entity, int value);
std::optional<std::string> CalCalendarCopyPublishedURL(const CalCalendarRef& entity);
void CalCalendarSetPublishedURL(const CalCalendarRef& entity, const std::optional<std::string>& value);
bool CalCalendarGetCanBePublished(const CalCalendarRef& entity);
void CalCalendarSetCanBePublished(const CalCalendarRef& entity, bool value);
bool CalCalendarGetCanBeShared(const CalCalendarRef& entity);
void CalCalendarSetCanBeShared(const CalCalendarRef& entity, bool value);
// Independent of CalCalendarGetCanBePublished and of the published URL, so publishing a calendar
// fully means setting the URL and this flag in separate calls.
bool CalCalendarGetIsPublished(const CalCalendarRef& entity);
void CalCalendarSetIsPublished(const CalCalendarRef& entity, bool value);
// The identifier, identification tag, sync token and modification tag are four separate texts.
// Code that resets a calendar's sync state has to clear the ones it means by passing nullopt to
// their setters.
std::optional<std::string> CalCalendarCopyExternalID(const CalCalendarRef& entity);
void CalCalendarSetExternalID(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopyExternalIdentificationTag(const CalCalendarRef& entity);
void CalCalendarSetExternalIdentificationTag(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopySyncToken(const CalCalendarRef& entity);
void CalCalendarSetSyncToken(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopyExternalModificationTag(const CalCalendarRef& entity);
void CalCalendarSetExternalModificationTag(const CalCalendarRef& entity, const std::optional<std::string>& value);
// Bytes rather than a string, so the caller must know the format to make sense of them.
std::optional<platform::Data> CalCalendarCopyExternalRepresentation(const CalCalendarRef& entity);
void CalCalendarSetExternalRepresentation(const CalCalendarRef& entity, const std::optional<platform::Data>& value);
int CalCalendarGetInvitationStatus(const CalCalendarRef& entity);
void CalCalendarSetInvitationStatus(const CalCalendarRef& entity, int value);
bool CalCalendarHasBeenAlerted(const CalCalendarRef& entity);
void CalCalendarSetAlerted(const CalCalendarRef& entity, bool value);
std::optional<std::string> CalCalendarCopyNotes(const CalCalendarRef& entity);
void CalCalendarSetNotes(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopySubCalAccountID(const CalCalendarRef& entity);
void CalCalendarSetSubCalAccountID(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopyPushKey(const CalCalendarRef& entity);
void CalCalendarSetPushKey(const CalCalendarRef& entity, const std::optional<std::string>& value);
// The ten identity getters from here on describe two people, self and owner, by the same five
// parts. Any part may be missing on its own, so check them one by one, for example falling back to
// the email when the display name is nullopt.
std::optional<std::string> CalCalendarCopySelfIdentityDisplayName(const CalCalendarRef& entity);
void CalCalendarSetSelfIdentityDisplayName(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopySelfIdentityEmail(const CalCalendarRef& entity);
void CalCalendarSetSelfIdentityEmail(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopySelfIdentityAddress(const CalCalendarRef& entity);
void CalCalendarSetSelfIdentityAddress(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopySelfIdentityFirstName(const CalCalendarRef& entity);
void CalCalendarSetSelfIdentityFirstName(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopySelfIdentityLastName(const CalCalendarRef& entity);
void CalCalendarSetSelfIdentityLastName(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopyOwnerIdentityDisplayName(const CalCalendarRef& entity);
void CalCalendarSetOwnerIdentityDisplayName(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopyOwnerIdentityEmail(const CalCalendarRef& entity);
void CalCalendarSetOwnerIdentityEmail(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopyOwnerIdentityAddress(const CalCalendarRef& entity);
void CalCalendarSetOwnerIdentityAddress(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopyOwnerIdentityFirstName(const CalCalendarRef& entity);
void CalCalendarSetOwnerIdentityFirstName(const CalCalendarRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalCalendarCopyOwnerIdentityLastName(const CalCalendarRef& entity);
void CalCalendarSetOwnerIdentityLastName(const CalCalendarRef& entity, const std::optional<std::string>& value);
// The server kind of the calendar ("caldav", "urlsubscribe"), none for a local one.
std::optional<std::string> CalCalendarCopyType(const CalCalendarRef& entity);
// Pass nullopt for a local calendar. The text is not checked against the known kinds, so a
// misspelt one is passed on like a valid one.
void CalCalendarSetType(const CalCalendarRef& entity, const std::optional<std::string>& value);
