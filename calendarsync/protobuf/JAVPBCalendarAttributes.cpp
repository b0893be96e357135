/*
 * Maps the storage of a calendar's attributes to protobuf field numbers, types and names. The
 * header's macro lines declare the members and this table points at them, so adding a field takes
 * a macro line there and a row here. The accessors work without a row, so a forgotten one does not
 * show in the setters and getters. In the protobuf encoding a field is known by its number and not
 * by its name, so renumbering a row makes data written earlier unreadable for that field.
 */
#include "calendarsync/protobuf/JAVPBCalendarAttributes.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

// Being a member lets this function use the private storage as template arguments. Each row's type
// has to agree with the header's macro line: Bool for the flags, Int32 for displayOrder, which is
// the one signed number, Uint64 for the status fields, and String or Bytes for the nullable
// objects.
std::span<const PBField> JAVPBCalendarAttributes::fieldTable() {
    // The numbers run from 1 to 50 without 38, which makes 49 rows; 51 is the next number past the
    // end. A protobuf key is the number times 8 plus the wire type, so isDefaultCalendarForStore
    // gives 15 * 8 + 0 = 120 and fits one byte, while type gives 16 * 8 + 2 = 130 and takes two.
    // The first row is named UUID though its member is uUID_; in the other rows the name is the
    // member without its underscore.
    static constexpr PBField kFields[] = {
        pbField<T::String, &JAVPBCalendarAttributes::uUID_>(1, "UUID"),
        pbField<T::String, &JAVPBCalendarAttributes::title_>(2, "title"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isReadonly_>(3, "isReadonly"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isHidden_>(4, "isHidden"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isImmutable_>(5, "isImmutable"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isInbox_>(6, "isInbox"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isNotificationsCollection_>(7, "isNotificationsCollection"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isSharingInvitation_>(8, "isSharingInvitation"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isSubscribed_>(9, "isSubscribed"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isHolidayCalendar_>(10, "isHolidayCalendar"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isFamilyCalendar_>(11, "isFamilyCalendar"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isIgnoringEventAlerts_>(12, "isIgnoringEventAlerts"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isIgnoringSharedCalendarNotifications_>(13, "isIgnoringSharedCalendarNotifications"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isSchedulingProhibited_>(14, "isSchedulingProhibited"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isDefaultCalendarForStore_>(15, "isDefaultCalendarForStore"),
        pbField<T::String, &JAVPBCalendarAttributes::type_>(16, "type"),
        pbField<T::Bytes, &JAVPBCalendarAttributes::digest_>(17, "digest"),
        pbField<T::String, &JAVPBCalendarAttributes::symbolicColorName_>(18, "symbolicColorName"),
        pbField<T::String, &JAVPBCalendarAttributes::colorString_>(19, "colorString"),
        pbField<T::Int32, &JAVPBCalendarAttributes::displayOrder_>(20, "displayOrder"),
        pbField<T::Uint64, &JAVPBCalendarAttributes::sharingStatus_>(21, "sharingStatus"),
        pbField<T::String, &JAVPBCalendarAttributes::sharedOwnerName_>(22, "sharedOwnerName"),
        pbField<T::String, &JAVPBCalendarAttributes::sharedOwnerAddress_>(23, "sharedOwnerAddress"),
        pbField<T::Uint64, &JAVPBCalendarAttributes::sharingInvitationResponse_>(24, "sharingInvitationResponse"),
        pbField<T::String, &JAVPBCalendarAttributes::publishedURLString_>(25, "publishedURLString"),
        pbField<T::Bool, &JAVPBCalendarAttributes::canBePublished_>(26, "canBePublished"),
        pbField<T::Bool, &JAVPBCalendarAttributes::canBeShared_>(27, "canBeShared"),
        pbField<T::Bool, &JAVPBCalendarAttributes::isPublished_>(28, "isPublished"),
        pbField<T::String, &JAVPBCalendarAttributes::externalID_>(29, "externalID"),
        pbField<T::String, &JAVPBCalendarAttributes::externalIdentificationTag_>(30, "externalIdentificationTag"),
        pbField<T::String, &JAVPBCalendarAttributes::syncToken_>(31, "syncToken"),
        pbField<T::String, &JAVPBCalendarAttributes::externalModificationTag_>(32, "externalModificationTag"),
        pbField<T::Bytes, &JAVPBCalendarAttributes::externalRepresentation_>(33, "externalRepresentation"),
        pbField<T::Uint64, &JAVPBCalendarAttributes::supportedEntityTypes_>(34, "supportedEntityTypes"),
        pbField<T::Uint64, &JAVPBCalendarAttributes::invitationStatus_>(35, "invitationStatus"),
        pbField<T::Bool, &JAVPBCalendarAttributes::hasBeenAlerted_>(36, "hasBeenAlerted"),
        pbField<T::String, &JAVPBCalendarAttributes::notes_>(37, "notes"),
        pbField<T::String, &JAVPBCalendarAttributes::subCalAccountID_>(39, "subCalAccountID"),
        pbField<T::String, &JAVPBCalendarAttributes::pushKey_>(40, "pushKey"),
        pbField<T::String, &JAVPBCalendarAttributes::selfIdentityDisplayName_>(41, "selfIdentityDisplayName"),
        pbField<T::String, &JAVPBCalendarAttributes::selfIdentityEmail_>(42, "selfIdentityEmail"),
        pbField<T::String, &JAVPBCalendarAttributes::selfIdentityAddressString_>(43, "selfIdentityAddressString"),
        pbField<T::String, &JAVPBCalendarAttributes::selfIdentityFirstName_>(44, "selfIdentityFirstName"),
        pbField<T::String, &JAVPBCalendarAttributes::selfIdentityLastName_>(45, "selfIdentityLastName"),
        pbField<T::String, &JAVPBCalendarAttributes::ownerIdentityDisplayName_>(46, "ownerIdentityDisplayName"),
        pbField<T::String, &JAVPBCalendarAttributes::ownerIdentityEmail_>(47, "ownerIdentityEmail"),
        pbField<T::String, &JAVPBCalendarAttributes::ownerIdentityAddressString_>(48, "ownerIdentityAddressString"),
        pbField<T::String, &JAVPBCalendarAttributes::ownerIdentityFirstName_>(49, "ownerIdentityFirstName"),
        pbField<T::String, &JAVPBCalendarAttributes::ownerIdentityLastName_>(50, "ownerIdentityLastName"),
    };
    // The returned span only points at the rows. The array is static, so it outlives the call and
    // a caller may keep the span; with a plain local array it would dangle on return.
    return kFields;
}

} // namespace calendarsync
