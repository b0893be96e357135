/*
 * Exposes each stored attribute of a store as a getter and a setter that forward to the typed
 * helpers of CalAccess. No function keeps state or checks a value: the handle goes straight to the
 * helper together with the table and a column name. A getter and its setter meet only in that
 * column name, which is a plain string, so the compiler does not notice when the two differ. The
 * helper family fixes the type: text and the alarm offset are optional, while type and the flags
 * are plain values that cannot say "not set".
 */
#include "platform/caldb/CalendarDatabase.h"

#include "platform/caldb/CalAccess.h"

using namespace platform::caldb;

// Every accessor below passes this table, so changing it redirects them all at once. Being static,
// it does not clash with a kTable in another source file.
static constexpr TableId kTable = TableId::Store;

std::optional<std::string> CalStoreCopyName(const CalStoreRef& e) { return textOf(e, kTable, "name"); }
void CalStoreSetName(const CalStoreRef& e, const std::optional<std::string>& v) { setText(e, kTable, "name", v); }
// The optional keeps an offset of 0 apart from no default at all, so callers test for a value and
// not for a non-zero number.
std::optional<int32_t> CalStoreCopyDefaultAlarmOffset(const CalStoreRef& e) { return optIntOf(e, kTable, "default_alarm_offset"); }
void CalStoreSetDefaultAlarmOffset(const CalStoreRef& e, std::optional<int32_t> v) { setOptInt(e, kTable, "default_alarm_offset", v); }
// The number passes through as it is, with no range check and no mapping to an enum.
int CalStoreGetType(const CalStoreRef& e) { return intOf(e, kTable, "type"); }
void CalStoreSetType(const CalStoreRef& e, int v) { setInt(e, kTable, "type", v); }
bool CalStoreIsEnabled(const CalStoreRef& e) { return boolOf(e, kTable, "enabled"); }
void CalStoreSetEnabled(const CalStoreRef& e, bool v) { setBool(e, kTable, "enabled", v); }
bool CalStoreIsFacebook(const CalStoreRef& e) { return boolOf(e, kTable, "is_facebook"); }
void CalStoreSetIsFacebook(const CalStoreRef& e, bool v) { setBool(e, kTable, "is_facebook", v); }
bool CalStoreUsesSelfAttendee(const CalStoreRef& e) { return boolOf(e, kTable, "uses_self_attendee"); }
void CalStoreSetUsesSelfAttendee(const CalStoreRef& e, bool v) { setBool(e, kTable, "uses_self_attendee", v); }
// The column is the shorter "constraints_path"; search for the column string, not the function's
// name, to find other users of it.
std::optional<std::string> CalStoreCopyConstraintsDescriptionPath(const CalStoreRef& e) { return textOf(e, kTable, "constraints_path"); }
void CalStoreSetConstraintsDescriptionPath(const CalStoreRef& e, const std::optional<std::string>& v) { setText(e, kTable, "constraints_path", v); }
std::optional<std::string> CalStoreCopyExternalID(const CalStoreRef& e) { return textOf(e, kTable, "external_id"); }
void CalStoreSetExternalID(const CalStoreRef& e, const std::optional<std::string>& v) { setText(e, kTable, "external_id", v); }
std::optional<std::string> CalStoreCopyExternalModificationTag(const CalStoreRef& e) { return textOf(e, kTable, "external_mod_tag"); }
void CalStoreSetExternalModificationTag(const CalStoreRef& e, const std::optional<std::string>& v) { setText(e, kTable, "external_mod_tag", v); }
std::optional<std::string> CalStoreCopyCreatorBundleID(const CalStoreRef& e) { return textOf(e, kTable, "creator_bundle_id"); }
void CalStoreSetCreatorBundleID(const CalStoreRef& e, const std::optional<std::string>& v) { setText(e, kTable, "creator_bundle_id", v); }
std::optional<std::string> CalStoreCopyCreatorCodeSigningIdentity(const CalStoreRef& e) { return textOf(e, kTable, "creator_cs_identity"); }
void CalStoreSetCreatorCodeSigningIdentity(const CalStoreRef& e, const std::optional<std::string>& v) { setText(e, kTable, "creator_cs_identity", v); }
std::optional<std::string> CalStoreCopyAccountPersistentID(const CalStoreRef& e) { return textOf(e, kTable, "account_persistent_id"); }
void CalStoreSetAccountPersistentID(const CalStoreRef& e, const std::optional<std::string>& v) { setText(e, kTable, "account_persistent_id", v); }
bool CalStoreSupportsSharedCalendars(const CalStoreRef& e) { return boolOf(e, kTable, "supports_shared_calendars"); }
void CalStoreSetSupportsSharedCalendars(const CalStoreRef& e, bool v) { setBool(e, kTable, "supports_shared_calendars", v); }
// Tasks and events are two separate columns. Setting one leaves the other alone, so a store can
// allow both kinds, one or neither.
bool CalStoreAllowsTasks(const CalStoreRef& e) { return boolOf(e, kTable, "allows_tasks"); }
void CalStoreSetAllowsTasks(const CalStoreRef& e, bool v) { setBool(e, kTable, "allows_tasks", v); }
bool CalStoreAllowsEvents(const CalStoreRef& e) { return boolOf(e, kTable, "allows_events"); }
void CalStoreSetAllowsEvents(const CalStoreRef& e, bool v) { setBool(e, kTable, "allows_events", v); }
bool CalStoreAllowsCalendarAddDeleteModify(const CalStoreRef& e) { return boolOf(e, kTable, "allows_cal_add_delete_modify"); }
void CalStoreSetAllowsCalendarAddDeleteModify(const CalStoreRef& e, bool v) { setBool(e, kTable, "allows_cal_add_delete_modify", v); }
// The flag is stored and read back here; no setter in this file consults it.
bool CalStoreOnlyCreatorCanModify(const CalStoreRef& e) { return boolOf(e, kTable, "only_creator_can_modify"); }
void CalStoreSetOnlyCreatorCanModify(const CalStoreRef& e, bool v) { setBool(e, kTable, "only_creator_can_modify", v); }
bool CalStoreSnoozeAlarmRequiresDetach(const CalStoreRef& e) { return boolOf(e, kTable, "snooze_requires_detach"); }
void CalStoreSetSnoozeAlarmRequiresDetach(const CalStoreRef& e, bool v) { setBool(e, kTable, "snooze_requires_detach", v); }
bool CalStoreSupportsAlarmAcknowledgedDate(const CalStoreRef& e) { return boolOf(e, kTable, "supports_alarm_ack_date"); }
void CalStoreSetSupportsAlarmAcknowledgedDate(const CalStoreRef& e, bool v) { setBool(e, kTable, "supports_alarm_ack_date", v); }
