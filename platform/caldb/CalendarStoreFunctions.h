#pragma once

// Store attributes: one getter and one setter a stored attribute, read from and written to the
// entity (the setter waits for the next save). Included by CalendarDatabase.h.

#include "platform/caldb/CalendarDatabase.h"

#include <cstdint>
#include <optional>
#include <string>

// Text comes back by value, so the caller's string stays as it was when the attribute is set again
// later.
std::optional<std::string> CalStoreCopyName(const CalStoreRef& entity);
// The const belongs to the handle, not to the store behind it: the setter still changes the
// attribute. An empty optional and an empty string are different arguments, and both are accepted.
void CalStoreSetName(const CalStoreRef& entity, const std::optional<std::string>& value);
std::optional<int32_t> CalStoreCopyDefaultAlarmOffset(const CalStoreRef& entity);
void CalStoreSetDefaultAlarmOffset(const CalStoreRef& entity, std::optional<int32_t> value);
// A plain int, so a caller cannot learn from the result whether a type was ever set.
int CalStoreGetType(const CalStoreRef& entity);
void CalStoreSetType(const CalStoreRef& entity, int value);
bool CalStoreIsEnabled(const CalStoreRef& entity);
void CalStoreSetEnabled(const CalStoreRef& entity, bool value);
bool CalStoreIsFacebook(const CalStoreRef& entity);
void CalStoreSetIsFacebook(const CalStoreRef& entity, bool value);
bool CalStoreUsesSelfAttendee(const CalStoreRef& entity);
void CalStoreSetUsesSelfAttendee(const CalStoreRef& entity, bool value);
std::optional<std::string> CalStoreCopyConstraintsDescriptionPath(const CalStoreRef& entity);
void CalStoreSetConstraintsDescriptionPath(const CalStoreRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalStoreCopyExternalID(const CalStoreRef& entity);
void CalStoreSetExternalID(const CalStoreRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalStoreCopyExternalModificationTag(const CalStoreRef& entity);
void CalStoreSetExternalModificationTag(const CalStoreRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalStoreCopyCreatorBundleID(const CalStoreRef& entity);
void CalStoreSetCreatorBundleID(const CalStoreRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalStoreCopyCreatorCodeSigningIdentity(const CalStoreRef& entity);
void CalStoreSetCreatorCodeSigningIdentity(const CalStoreRef& entity, const std::optional<std::string>& value);
std::optional<std::string> CalStoreCopyAccountPersistentID(const CalStoreRef& entity);
void CalStoreSetAccountPersistentID(const CalStoreRef& entity, const std::optional<std::string>& value);
bool CalStoreSupportsSharedCalendars(const CalStoreRef& entity);
void CalStoreSetSupportsSharedCalendars(const CalStoreRef& entity, bool value);
bool CalStoreAllowsTasks(const CalStoreRef& entity);
void CalStoreSetAllowsTasks(const CalStoreRef& entity, bool value);
bool CalStoreAllowsEvents(const CalStoreRef& entity);
void CalStoreSetAllowsEvents(const CalStoreRef& entity, bool value);
// One flag covers adding, deleting and modifying calendars together; the three cannot be allowed
// separately.
bool CalStoreAllowsCalendarAddDeleteModify(const CalStoreRef& entity);
void CalStoreSetAllowsCalendarAddDeleteModify(const CalStoreRef& entity, bool value);
bool CalStoreOnlyCreatorCanModify(const CalStoreRef& entity);
void CalStoreSetOnlyCreatorCanModify(const CalStoreRef& entity, bool value);
bool CalStoreSnoozeAlarmRequiresDetach(const CalStoreRef& entity);
void CalStoreSetSnoozeAlarmRequiresDetach(const CalStoreRef& entity, bool value);
bool CalStoreSupportsAlarmAcknowledgedDate(const CalStoreRef& entity);
void CalStoreSetSupportsAlarmAcknowledgedDate(const CalStoreRef& entity, bool value);
