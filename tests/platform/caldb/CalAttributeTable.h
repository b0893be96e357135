/*
 * Drives attribute tests from two tables, one for stores and one for calendars, whose rows hide
 * the differing value types behind a common signature. A caller walks a table once to set values,
 * giving each row its own seed, and walks it again to print name and text. The text overloads turn
 * getter results into comparable strings, while stringFor and dataFor build the values that go in.
 * Row order matters to callers that count seeds up as they go or compare whole listings line by
 * line.
 */
#pragma once

#include "platform/caldb/CalendarDatabase.h"

#include <functional>
#include <string>

// Every store and calendar getter and setter pair, for round trips: the setter writes a value
// made from a seed, the getter reads it back as text.
namespace caldbtest {

// One attribute, with its writer and its reader kept side by side so that a test can loop over
// attributes without knowing their types. Stores and calendars share the CalEntityRef parameter,
// so the row type does not say which kind of entity it fits: rows from storeAttributes go with a
// store, rows from calendarAttributes with a calendar.
struct AttributeRow {
    // Holds the getter's name, not the setter's, and labels the printed line. String values carry
    // the setter's name instead, so a line such as CalStoreCopyName="CalStoreSetName-1" shows both
    // halves of the pair.
    const char* name;
    // Seeds are expected to be zero or above. The flag rows test seed % 2 == 1, which is false for
    // negative odd numbers in C++, and dataFor derives a length from seed % 7, which would drop
    // below one.
    std::function<void(const CalEntityRef&, int seed)> set;
    // Returns text for every type, so that results can be compared as strings with what another
    // process printed. No seed is passed: the getter reports what the entity holds, even if a
    // later call has replaced the value that set wrote.
    std::function<std::string(const CalEntityRef&)> get;
};

// The quotes keep three cases apart: a missing value prints null, an empty string prints "" and
// the word null prints "null". The contents are not escaped, so a value containing a line break
// would spread over two lines of a listing.
inline std::string text(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "null"; }
// Shows the length and not the contents, so two blobs of equal size print alike. Data of three
// bytes gives <3 bytes>, and present but empty data gives <0 bytes>, which stays distinct from
// null.
inline std::string text(const std::optional<platform::Data>& d) { return d ? "<" + std::to_string(d->size()) + " bytes>" : "null"; }
// Keeps an unset number apart from a stored zero: the first prints null, the second 0.
inline std::string text(const std::optional<int32_t>& n) { return n ? std::to_string(*n) : "null"; }
// This overload and the bool one are both needed. Without it, a plain int would convert to bool in
// preference to std::optional<int32_t>, and 3 would print as YES. Without the bool one, a flag
// would be promoted to int and print as 1 or 0.
inline std::string text(int n) { return std::to_string(n); }
// A getter added later that returns const char* would also land here, because a pointer converts
// to bool before std::optional<std::string> is considered, and a non-null pointer would print YES.
// Wrap such a result in std::string first.
inline std::string text(bool b) { return b ? "YES" : "NO"; }

// Joins the setter's name and the seed, so stringFor(8, "CalStoreSetExternalID") is
// "CalStoreSetExternalID-8". The name makes values of different attributes differ even under one
// seed, which exposes a setter that writes into another attribute's place. The result always holds
// a value, so these rows never try setting null.
inline std::optional<std::string> stringFor(int seed, const char* name) { return std::string(name) + "-" + std::to_string(seed); }
// The length runs from one to seven and is never zero, and the second argument is the seed cut to
// eight bits. Since the text form shows only the length, it is the length that has to vary: seed
// 34 gives 34 % 7 + 1 = 7 bytes, and seed 35 gives 1 byte.
inline std::optional<platform::Data> dataFor(int seed) { return platform::Data(size_t(seed % 7 + 1), uint8_t(seed)); }

// Flags take the parity of the seed, so raising every seed by one between two passes makes each
// flag take both values. The type row uses seed % 7, which ranges over 0 to 6 and so includes
// zero, and the alarm offset is negative: seed 2 gives -120. The account persistent ID is
// overwritten like any other string, so a caller that finds its store by that ID has to put the ID
// back after running the setters.
inline const std::vector<AttributeRow>& storeAttributes() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. The function is inline, so source files including this header share a single
    // table. The lambdas capture nothing and work only on their arguments, which leaves no
    // lifetime to look after when adding a row.
    static const std::vector<AttributeRow> rows = {
        {"CalStoreCopyName", [](const CalEntityRef& e, int seed) { CalStoreSetName(e, stringFor(seed, "CalStoreSetName")); },
         [](const CalEntityRef& e) { return text(CalStoreCopyName(e)); }},
        {"CalStoreCopyDefaultAlarmOffset", [](const CalEntityRef& e, int seed) { CalStoreSetDefaultAlarmOffset(e, -seed * 60); },
         [](const CalEntityRef& e) { return text(CalStoreCopyDefaultAlarmOffset(e)); }},
        {"CalStoreGetType", [](const CalEntityRef& e, int seed) { CalStoreSetType(e, seed % 7); },
         [](const CalEntityRef& e) { return text(CalStoreGetType(e)); }},
        {"CalStoreIsEnabled", [](const CalEntityRef& e, int seed) { CalStoreSetEnabled(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalStoreIsEnabled(e)); }},
        {"CalStoreIsFacebook", [](const CalEntityRef& e, int seed) { CalStoreSetIsFacebook(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalStoreIsFacebook(e)); }},
        {"CalStoreUsesSelfAttendee", [](const CalEntityRef& e, int seed) { CalStoreSetUsesSelfAttendee(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalStoreUsesSelfAttendee(e)); }},
        {"CalStoreCopyConstraintsDescriptionPath", [](const CalEntityRef& e, int seed) { CalStoreSetConstraintsDescriptionPath(e, stringFor(seed, "CalStoreSetConstraintsDescriptionPath")); },
         [](const CalEntityRef& e) { return text(CalStoreCopyConstraintsDescriptionPath(e)); }},
        {"CalStoreCopyExternalID", [](const CalEntityRef& e, int seed) { CalStoreSetExternalID(e, stringFor(seed, "CalStoreSetExternalID")); },
         [](const CalEntityRef& e) { return text(CalStoreCopyExternalID(e)); }},
        {"CalStoreCopyExternalModificationTag", [](const CalEntityRef& e, int seed) { CalStoreSetExternalModificationTag(e, stringFor(seed, "CalStoreSetExternalModificationTag")); },
         [](const CalEntityRef& e) { return text(CalStoreCopyExternalModificationTag(e)); }},
        {"CalStoreCopyCreatorBundleID", [](const CalEntityRef& e, int seed) { CalStoreSetCreatorBundleID(e, stringFor(seed, "CalStoreSetCreatorBundleID")); },
         [](const CalEntityRef& e) { return text(CalStoreCopyCreatorBundleID(e)); }},
        {"CalStoreCopyCreatorCodeSigningIdentity", [](const CalEntityRef& e, int seed) { CalStoreSetCreatorCodeSigningIdentity(e, stringFor(seed, "CalStoreSetCreatorCodeSigningIdentity")); },
         [](const CalEntityRef& e) { return text(CalStoreCopyCreatorCodeSigningIdentity(e)); }},
        {"CalStoreCopyAccountPersistentID", [](const CalEntityRef& e, int seed) { CalStoreSetAccountPersistentID(e, stringFor(seed, "CalStoreSetAccountPersistentID")); },
         [](const CalEntityRef& e) { return text(CalStoreCopyAccountPersistentID(e)); }},
        {"CalStoreSupportsSharedCalendars", [](const CalEntityRef& e, int seed) { CalStoreSetSupportsSharedCalendars(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalStoreSupportsSharedCalendars(e)); }},
        {"CalStoreAllowsTasks", [](const CalEntityRef& e, int seed) { CalStoreSetAllowsTasks(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalStoreAllowsTasks(e)); }},
        {"CalStoreAllowsEvents", [](const CalEntityRef& e, int seed) { CalStoreSetAllowsEvents(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalStoreAllowsEvents(e)); }},
        {"CalStoreAllowsCalendarAddDeleteModify", [](const CalEntityRef& e, int seed) { CalStoreSetAllowsCalendarAddDeleteModify(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalStoreAllowsCalendarAddDeleteModify(e)); }},
        {"CalStoreOnlyCreatorCanModify", [](const CalEntityRef& e, int seed) { CalStoreSetOnlyCreatorCanModify(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalStoreOnlyCreatorCanModify(e)); }},
        {"CalStoreSnoozeAlarmRequiresDetach", [](const CalEntityRef& e, int seed) { CalStoreSetSnoozeAlarmRequiresDetach(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalStoreSnoozeAlarmRequiresDetach(e)); }},
        {"CalStoreSupportsAlarmAcknowledgedDate", [](const CalEntityRef& e, int seed) { CalStoreSetSupportsAlarmAcknowledgedDate(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalStoreSupportsAlarmAcknowledgedDate(e)); }},
    };
    // The table is const and is returned by reference, so a second walk meets the same rows in the
    // same order as the first.
    return rows;
}

// Getter and setter names do not always mirror each other here: CalCalendarSetTitle is read back
// by CalCalendarCopyUnlocalizedTitle, CalCalendarSetAlerted by CalCalendarHasBeenAlerted, and one
// getter starts with an underscore. The numeric rows use seed % 5 + 1, which stays within 1 to 5,
// so a value that was dropped and reads as zero is noticed. The calendar's UUID has no row, so a
// test that wants it in a listing has to add it separately.
inline const std::vector<AttributeRow>& calendarAttributes() {
    // When one counter runs through the store table and then this one, the first row here takes
    // the seed after the last store row, and inserting a row in either table shifts the seeds of
    // those behind it. String rows get a label even for URLs and addresses, so the published URL
    // is set to text like "CalCalendarSetPublishedURL-42", which is not a well-formed URL.
    // CalCalendarSetType takes a string too, unlike the store's numeric type.
    static const std::vector<AttributeRow> rows = {
        {"CalCalendarCopyUnlocalizedTitle", [](const CalEntityRef& e, int seed) { CalCalendarSetTitle(e, stringFor(seed, "CalCalendarSetTitle")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyUnlocalizedTitle(e)); }},
        {"CalCalendarIsReadOnly", [](const CalEntityRef& e, int seed) { CalCalendarSetReadOnly(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsReadOnly(e)); }},
        {"CalCalendarIsHidden", [](const CalEntityRef& e, int seed) { CalCalendarSetHidden(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsHidden(e)); }},
        {"CalCalendarIsImmutable", [](const CalEntityRef& e, int seed) { CalCalendarSetImmutable(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsImmutable(e)); }},
        {"CalCalendarIsInbox", [](const CalEntityRef& e, int seed) { CalCalendarSetIsInbox(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsInbox(e)); }},
        {"CalCalendarIsNotificationsCollection", [](const CalEntityRef& e, int seed) { CalCalendarSetIsNotificationsCollection(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsNotificationsCollection(e)); }},
        {"CalCalendarIsSharingInvitation", [](const CalEntityRef& e, int seed) { CalCalendarSetIsSharingInvitation(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsSharingInvitation(e)); }},
        {"CalCalendarIsSubscribed", [](const CalEntityRef& e, int seed) { CalCalendarSetSubscribed(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsSubscribed(e)); }},
        {"CalCalendarIsHolidaySubscribedCalendar", [](const CalEntityRef& e, int seed) { CalCalendarSetIsHolidaySubscribedCalendar(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsHolidaySubscribedCalendar(e)); }},
        {"CalCalendarIsFamilyCalendar", [](const CalEntityRef& e, int seed) { CalCalendarSetIsFamilyCalendar(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsFamilyCalendar(e)); }},
        {"_CalCalendarIsIgnoringEventAlerts", [](const CalEntityRef& e, int seed) { CalCalendarSetIsIgnoringEventAlerts(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(_CalCalendarIsIgnoringEventAlerts(e)); }},
        {"CalCalendarIsIgnoringSharedCalendarNotifications", [](const CalEntityRef& e, int seed) { CalCalendarSetIsIgnoringSharedCalendarNotifications(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsIgnoringSharedCalendarNotifications(e)); }},
        {"CalCalendarIsSchedulingProhibited", [](const CalEntityRef& e, int seed) { CalCalendarSetSchedulingProhibited(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsSchedulingProhibited(e)); }},
        {"CalCalendarIsDefaultCalendarForStore", [](const CalEntityRef& e, int seed) { CalCalendarSetDefaultCalendarForStore(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarIsDefaultCalendarForStore(e)); }},
        {"CalCalendarCopyDigest", [](const CalEntityRef& e, int seed) { CalCalendarSetDigest(e, dataFor(seed)); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyDigest(e)); }},
        {"CalCalendarCopySymbolicColorName", [](const CalEntityRef& e, int seed) { CalCalendarSetSymbolicColorName(e, stringFor(seed, "CalCalendarSetSymbolicColorName")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopySymbolicColorName(e)); }},
        {"CalCalendarGetColorString", [](const CalEntityRef& e, int seed) { CalCalendarSetColorString(e, stringFor(seed, "CalCalendarSetColorString")); },
         [](const CalEntityRef& e) { return text(CalCalendarGetColorString(e)); }},
        {"CalCalendarGetDisplayOrder", [](const CalEntityRef& e, int seed) { CalCalendarSetDisplayOrder(e, seed % 5 + 1); },
         [](const CalEntityRef& e) { return text(CalCalendarGetDisplayOrder(e)); }},
        {"CalCalendarGetSharingStatus", [](const CalEntityRef& e, int seed) { CalCalendarSetSharingStatus(e, seed % 5 + 1); },
         [](const CalEntityRef& e) { return text(CalCalendarGetSharingStatus(e)); }},
        {"CalCalendarCopySharedOwnerName", [](const CalEntityRef& e, int seed) { CalCalendarSetSharedOwnerName(e, stringFor(seed, "CalCalendarSetSharedOwnerName")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopySharedOwnerName(e)); }},
        {"CalCalendarCopySharedOwnerAddress", [](const CalEntityRef& e, int seed) { CalCalendarSetSharedOwnerAddress(e, stringFor(seed, "CalCalendarSetSharedOwnerAddress")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopySharedOwnerAddress(e)); }},
        {"CalCalendarGetSharingInvitationResponse", [](const CalEntityRef& e, int seed) { CalCalendarSetSharingInvitationResponse(e, seed % 5 + 1); },
         [](const CalEntityRef& e) { return text(CalCalendarGetSharingInvitationResponse(e)); }},
        {"CalCalendarCopyPublishedURL", [](const CalEntityRef& e, int seed) { CalCalendarSetPublishedURL(e, stringFor(seed, "CalCalendarSetPublishedURL")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyPublishedURL(e)); }},
        {"CalCalendarGetCanBePublished", [](const CalEntityRef& e, int seed) { CalCalendarSetCanBePublished(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarGetCanBePublished(e)); }},
        {"CalCalendarGetCanBeShared", [](const CalEntityRef& e, int seed) { CalCalendarSetCanBeShared(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarGetCanBeShared(e)); }},
        {"CalCalendarGetIsPublished", [](const CalEntityRef& e, int seed) { CalCalendarSetIsPublished(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarGetIsPublished(e)); }},
        {"CalCalendarCopyExternalID", [](const CalEntityRef& e, int seed) { CalCalendarSetExternalID(e, stringFor(seed, "CalCalendarSetExternalID")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyExternalID(e)); }},
        {"CalCalendarCopyExternalIdentificationTag", [](const CalEntityRef& e, int seed) { CalCalendarSetExternalIdentificationTag(e, stringFor(seed, "CalCalendarSetExternalIdentificationTag")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyExternalIdentificationTag(e)); }},
        {"CalCalendarCopySyncToken", [](const CalEntityRef& e, int seed) { CalCalendarSetSyncToken(e, stringFor(seed, "CalCalendarSetSyncToken")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopySyncToken(e)); }},
        {"CalCalendarCopyExternalModificationTag", [](const CalEntityRef& e, int seed) { CalCalendarSetExternalModificationTag(e, stringFor(seed, "CalCalendarSetExternalModificationTag")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyExternalModificationTag(e)); }},
        {"CalCalendarCopyExternalRepresentation", [](const CalEntityRef& e, int seed) { CalCalendarSetExternalRepresentation(e, dataFor(seed)); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyExternalRepresentation(e)); }},
        {"CalCalendarGetInvitationStatus", [](const CalEntityRef& e, int seed) { CalCalendarSetInvitationStatus(e, seed % 5 + 1); },
         [](const CalEntityRef& e) { return text(CalCalendarGetInvitationStatus(e)); }},
        {"CalCalendarHasBeenAlerted", [](const CalEntityRef& e, int seed) { CalCalendarSetAlerted(e, seed % 2 == 1); },
         [](const CalEntityRef& e) { return text(CalCalendarHasBeenAlerted(e)); }},
        {"CalCalendarCopyNotes", [](const CalEntityRef& e, int seed) { CalCalendarSetNotes(e, stringFor(seed, "CalCalendarSetNotes")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyNotes(e)); }},
        {"CalCalendarCopySubCalAccountID", [](const CalEntityRef& e, int seed) { CalCalendarSetSubCalAccountID(e, stringFor(seed, "CalCalendarSetSubCalAccountID")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopySubCalAccountID(e)); }},
        {"CalCalendarCopyPushKey", [](const CalEntityRef& e, int seed) { CalCalendarSetPushKey(e, stringFor(seed, "CalCalendarSetPushKey")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyPushKey(e)); }},
        {"CalCalendarCopySelfIdentityDisplayName", [](const CalEntityRef& e, int seed) { CalCalendarSetSelfIdentityDisplayName(e, stringFor(seed, "CalCalendarSetSelfIdentityDisplayName")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopySelfIdentityDisplayName(e)); }},
        {"CalCalendarCopySelfIdentityEmail", [](const CalEntityRef& e, int seed) { CalCalendarSetSelfIdentityEmail(e, stringFor(seed, "CalCalendarSetSelfIdentityEmail")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopySelfIdentityEmail(e)); }},
        {"CalCalendarCopySelfIdentityAddress", [](const CalEntityRef& e, int seed) { CalCalendarSetSelfIdentityAddress(e, stringFor(seed, "CalCalendarSetSelfIdentityAddress")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopySelfIdentityAddress(e)); }},
        {"CalCalendarCopySelfIdentityFirstName", [](const CalEntityRef& e, int seed) { CalCalendarSetSelfIdentityFirstName(e, stringFor(seed, "CalCalendarSetSelfIdentityFirstName")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopySelfIdentityFirstName(e)); }},
        {"CalCalendarCopySelfIdentityLastName", [](const CalEntityRef& e, int seed) { CalCalendarSetSelfIdentityLastName(e, stringFor(seed, "CalCalendarSetSelfIdentityLastName")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopySelfIdentityLastName(e)); }},
        {"CalCalendarCopyOwnerIdentityDisplayName", [](const CalEntityRef& e, int seed) { CalCalendarSetOwnerIdentityDisplayName(e, stringFor(seed, "CalCalendarSetOwnerIdentityDisplayName")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyOwnerIdentityDisplayName(e)); }},
        {"CalCalendarCopyOwnerIdentityEmail", [](const CalEntityRef& e, int seed) { CalCalendarSetOwnerIdentityEmail(e, stringFor(seed, "CalCalendarSetOwnerIdentityEmail")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyOwnerIdentityEmail(e)); }},
        {"CalCalendarCopyOwnerIdentityAddress", [](const CalEntityRef& e, int seed) { CalCalendarSetOwnerIdentityAddress(e, stringFor(seed, "CalCalendarSetOwnerIdentityAddress")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyOwnerIdentityAddress(e)); }},
        {"CalCalendarCopyOwnerIdentityFirstName", [](const CalEntityRef& e, int seed) { CalCalendarSetOwnerIdentityFirstName(e, stringFor(seed, "CalCalendarSetOwnerIdentityFirstName")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyOwnerIdentityFirstName(e)); }},
        {"CalCalendarCopyOwnerIdentityLastName", [](const CalEntityRef& e, int seed) { CalCalendarSetOwnerIdentityLastName(e, stringFor(seed, "CalCalendarSetOwnerIdentityLastName")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyOwnerIdentityLastName(e)); }},
        {"CalCalendarCopyType", [](const CalEntityRef& e, int seed) { CalCalendarSetType(e, stringFor(seed, "CalCalendarSetType")); },
         [](const CalEntityRef& e) { return text(CalCalendarCopyType(e)); }},
    };
    return rows;
}

} // namespace caldbtest
