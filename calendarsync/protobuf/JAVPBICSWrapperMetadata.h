/*
 * Describes an invitation from the user's side: the self attendee and organizer, the statuses, and
 * which properties changed.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBICSWrapperMetadata : public platform::protobuf::PBMessage<JAVPBICSWrapperMetadata> {
public:
    // The statuses and the entity type are bare uint64_t values; the setters accept any number and
    // check no range, so a reader has to cope with values it does not know. A changed flag that
    // was never set differs from one set to false: hasInvitationChangedPropertyFlagDate() is true
    // only in the second case. Email and UUID are separate nullable strings, so one can be present
    // without the other.
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, selfAttendeeEmail, SelfAttendeeEmail)
    JAVPB_SCALAR(uint64_t, invitationStatus, InvitationStatus)
    JAVPB_SCALAR(uint64_t, entityType, EntityType)
    JAVPB_SCALAR(bool, invitationChangedPropertyFlagDate, InvitationChangedPropertyFlagDate)
    JAVPB_SCALAR(bool, invitationChangedPropertyFlagTime, InvitationChangedPropertyFlagTime)
    JAVPB_SCALAR(bool, invitationChangedPropertyFlagTitle, InvitationChangedPropertyFlagTitle)
    JAVPB_SCALAR(bool, invitationChangedPropertyFlagLocation, InvitationChangedPropertyFlagLocation)
    JAVPB_SCALAR(bool, invitationChangedPropertyFlagAttendeeComment, InvitationChangedPropertyFlagAttendeeComment)
    JAVPB_SCALAR(bool, invitationChangedPropertyFlagAttendeeStatus, InvitationChangedPropertyFlagAttendeeStatus)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, selfAttendeeUUID, SelfAttendeeUUID)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, selfOrganizerEmail, SelfOrganizerEmail)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, selfOrganizerUUID, SelfOrganizerUUID)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, externalID, ExternalID)
    JAVPB_SCALAR(uint64_t, attendeeStatus, AttendeeStatus)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
