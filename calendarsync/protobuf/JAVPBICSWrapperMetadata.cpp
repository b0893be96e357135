/*
 * Maps the invitation metadata carried in an ICS wrapper's metadataValues list to protobuf fields.
 * The rows point at private storage declared by the header's macros, and their types must follow
 * those macros.
 */
#include "calendarsync/protobuf/JAVPBICSWrapperMetadata.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBICSWrapperMetadata::fieldTable() {
    // The six changed-property flags are separate Bool rows, 4 to 9, and not bits of one number,
    // so each travels with its own presence. With 14 as the highest number, each key fits one
    // byte: attendeeStatus gives 14 * 8 + 0 = 112. invitationStatus is 2 here and 35 in the
    // calendar attributes; the numbers belong to their own message and need not match.
    static constexpr PBField kFields[] = {
        pbField<T::String, &JAVPBICSWrapperMetadata::selfAttendeeEmail_>(1, "selfAttendeeEmail"),
        pbField<T::Uint64, &JAVPBICSWrapperMetadata::invitationStatus_>(2, "invitationStatus"),
        pbField<T::Uint64, &JAVPBICSWrapperMetadata::entityType_>(3, "entityType"),
        pbField<T::Bool, &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagDate_>(4, "invitationChangedPropertyFlagDate"),
        pbField<T::Bool, &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagTime_>(5, "invitationChangedPropertyFlagTime"),
        pbField<T::Bool, &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagTitle_>(6, "invitationChangedPropertyFlagTitle"),
        pbField<T::Bool, &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagLocation_>(7, "invitationChangedPropertyFlagLocation"),
        pbField<T::Bool, &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagAttendeeComment_>(8, "invitationChangedPropertyFlagAttendeeComment"),
        pbField<T::Bool, &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagAttendeeStatus_>(9, "invitationChangedPropertyFlagAttendeeStatus"),
        pbField<T::String, &JAVPBICSWrapperMetadata::selfAttendeeUUID_>(10, "selfAttendeeUUID"),
        pbField<T::String, &JAVPBICSWrapperMetadata::selfOrganizerEmail_>(11, "selfOrganizerEmail"),
        pbField<T::String, &JAVPBICSWrapperMetadata::selfOrganizerUUID_>(12, "selfOrganizerUUID"),
        pbField<T::String, &JAVPBICSWrapperMetadata::externalID_>(13, "externalID"),
        pbField<T::Uint64, &JAVPBICSWrapperMetadata::attendeeStatus_>(14, "attendeeStatus"),
    };
    return kFields;
}

} // namespace calendarsync
