/*
 * Holds the attributes of one calendar as a message in which each field can be absent. The macro
 * lines give each field private storage and public accessors, and fieldTable ties that storage to
 * the field numbers. A caller fills in what it knows through the setters, and a reader asks the
 * has methods which fields were given before it relies on their values.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

// The class passes itself to its base template, which lets the base reach the static fieldTable
// without a virtual call. No constructor is declared, so a new object starts with whatever its
// field storage defaults to.
class JAVPBCalendarAttributes : public platform::protobuf::PBMessage<JAVPBCalendarAttributes> {
public:
    // Both spellings are passed because the preprocessor cannot change a letter's case: this line
    // yields uUID(), setUUID() and hasUUID(). Flags have three states: hasIsHidden() false means
    // not given, while hasIsHidden() true with isHidden() false is a stated no. Take care with
    // hasBeenAlerted, whose own name begins with has: hasBeenAlerted() and setHasBeenAlerted()
    // read and write the value, and hasHasBeenAlerted() and setHasHasBeenAlerted() handle its
    // presence.
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, uUID, UUID)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, title, Title)
    JAVPB_SCALAR(bool, isReadonly, IsReadonly)
    JAVPB_SCALAR(bool, isHidden, IsHidden)
    JAVPB_SCALAR(bool, isImmutable, IsImmutable)
    JAVPB_SCALAR(bool, isInbox, IsInbox)
    JAVPB_SCALAR(bool, isNotificationsCollection, IsNotificationsCollection)
    JAVPB_SCALAR(bool, isSharingInvitation, IsSharingInvitation)
    JAVPB_SCALAR(bool, isSubscribed, IsSubscribed)
    JAVPB_SCALAR(bool, isHolidayCalendar, IsHolidayCalendar)
    JAVPB_SCALAR(bool, isFamilyCalendar, IsFamilyCalendar)
    JAVPB_SCALAR(bool, isIgnoringEventAlerts, IsIgnoringEventAlerts)
    JAVPB_SCALAR(bool, isIgnoringSharedCalendarNotifications, IsIgnoringSharedCalendarNotifications)
    JAVPB_SCALAR(bool, isSchedulingProhibited, IsSchedulingProhibited)
    JAVPB_SCALAR(bool, isDefaultCalendarForStore, IsDefaultCalendarForStore)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, type, Type)
    JAVPB_OBJECT(platform::protobuf::PBBytes, platform::Data, digest, Digest)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, symbolicColorName, SymbolicColorName)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, colorString, ColorString)
    JAVPB_SCALAR(int32_t, displayOrder, DisplayOrder)
    JAVPB_SCALAR(uint64_t, sharingStatus, SharingStatus)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, sharedOwnerName, SharedOwnerName)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, sharedOwnerAddress, SharedOwnerAddress)
    JAVPB_SCALAR(uint64_t, sharingInvitationResponse, SharingInvitationResponse)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, publishedURLString, PublishedURLString)
    JAVPB_SCALAR(bool, canBePublished, CanBePublished)
    JAVPB_SCALAR(bool, canBeShared, CanBeShared)
    JAVPB_SCALAR(bool, isPublished, IsPublished)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, externalID, ExternalID)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, externalIdentificationTag, ExternalIdentificationTag)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, syncToken, SyncToken)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, externalModificationTag, ExternalModificationTag)
    JAVPB_OBJECT(platform::protobuf::PBBytes, platform::Data, externalRepresentation, ExternalRepresentation)
    JAVPB_SCALAR(uint64_t, supportedEntityTypes, SupportedEntityTypes)
    JAVPB_SCALAR(uint64_t, invitationStatus, InvitationStatus)
    JAVPB_SCALAR(bool, hasBeenAlerted, HasBeenAlerted)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, notes, Notes)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, subCalAccountID, SubCalAccountID)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, pushKey, PushKey)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, selfIdentityDisplayName, SelfIdentityDisplayName)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, selfIdentityEmail, SelfIdentityEmail)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, selfIdentityAddressString, SelfIdentityAddressString)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, selfIdentityFirstName, SelfIdentityFirstName)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, selfIdentityLastName, SelfIdentityLastName)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, ownerIdentityDisplayName, OwnerIdentityDisplayName)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, ownerIdentityEmail, OwnerIdentityEmail)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, ownerIdentityAddressString, OwnerIdentityAddressString)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, ownerIdentityFirstName, OwnerIdentityFirstName)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, ownerIdentityLastName, OwnerIdentityLastName)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
