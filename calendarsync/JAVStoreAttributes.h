#pragma once

#include "platform/caldb/CalendarDatabase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The whole description of a calendar store as the phone sends it: read from a store,
// applied to one. The properties keep the order of the wire message and the description.
class JAVStoreAttributes {
public:
    // Null for a null store.
    static std::shared_ptr<JAVStoreAttributes> initWithStore(const CalStoreRef& store);

    // Writes each property that differs from the store's; true when any did.
    bool applyToStore(const CalStoreRef& store, const CalDatabaseRef& database) const;
    std::string description() const;

    std::optional<std::string> name;
    std::optional<int32_t> defaultAlarmOffset;
    int32_t type = 0;
    bool isEnabled = false;
    bool isFacebook = false;
    bool usesSelfAttendee = false;
    std::optional<std::string> constraintsDescriptionPath;
    std::optional<std::string> externalID;
    std::optional<std::string> externalModificationTag;
    std::optional<std::string> creatorBundleID;
    std::optional<std::string> creatorCodeSigningIdentity;
    std::optional<std::string> accountPersistentID;
    bool supportsSharedCalendars = false;
    bool allowsTasks = false;
    bool allowsEvents = false;
    bool allowsCalendarAddDeleteModify = false;
    bool onlyCreatorCanModify = false;
    bool snoozeAlarmRequiresDetach = false;
    bool supportsAlarmAcknowledgedDate = false;
    bool isLocalStore = false; // read only: a store of type 0
};
