/*
 * Declares the description of one calendar store: its name and identifiers, its type, and a set of
 * flags for what it is and what it allows. JAVPBStoreWrapper holds this message as its single
 * member.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBStoreAttributes : public platform::protobuf::PBMessage<JAVPBStoreAttributes> {
public:
    // Names here are joined to the table by the trailing-underscore member, so a rename has to be
    // made in both places. defaultAlarmOffset is unsigned: a negative offset stored in it would
    // wrap, -900 becoming 4294966396. isLocalStore is also a field of JAVPBStoreID under another
    // number, which is fine because field numbers are scoped to their message.
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, name, Name)
    JAVPB_SCALAR(uint32_t, defaultAlarmOffset, DefaultAlarmOffset)
    JAVPB_SCALAR(uint32_t, type, Type)
    JAVPB_SCALAR(bool, isEnabled, IsEnabled)
    JAVPB_SCALAR(bool, isFacebook, IsFacebook)
    JAVPB_SCALAR(bool, usesSelfAttendee, UsesSelfAttendee)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, constraintsDescriptionPath, ConstraintsDescriptionPath)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, externalID, ExternalID)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, externalModificationTag, ExternalModificationTag)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, creatorBundleID, CreatorBundleID)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, creatorCodeSigningIdentity, CreatorCodeSigningIdentity)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, accountPersistentID, AccountPersistentID)
    JAVPB_SCALAR(bool, supportsSharedCalendars, SupportsSharedCalendars)
    JAVPB_SCALAR(bool, allowsTasks, AllowsTasks)
    JAVPB_SCALAR(bool, allowsEvents, AllowsEvents)
    JAVPB_SCALAR(bool, allowsCalendarAddDeleteModify, AllowsCalendarAddDeleteModify)
    JAVPB_SCALAR(bool, onlyCreatorCanModify, OnlyCreatorCanModify)
    JAVPB_SCALAR(bool, snoozeAlarmRequiresDetach, SnoozeAlarmRequiresDetach)
    JAVPB_SCALAR(bool, supportsAlarmAcknowledgedDate, SupportsAlarmAcknowledgedDate)
    JAVPB_SCALAR(bool, isLocalStore, IsLocalStore)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
