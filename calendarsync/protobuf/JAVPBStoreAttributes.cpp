/*
 * Lists the wire layout of a store's attributes as a static table of twenty rows, numbered 1 to 20
 * without a gap. The rows mix strings, unsigned numbers and flags, and the class in the header
 * must keep a member of the matching type for each of them.
 */
#include "calendarsync/protobuf/JAVPBStoreAttributes.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBStoreAttributes::fieldTable() {
    // Numbers 1 to 15 fit a one-byte tag and 16 to 20 need two: a Bool at 15 has tag 15 << 3 =
    // 120, while at 16 it is 128, which no longer fits seven bits. Moving a row in the list
    // changes nothing for a reader of the wire, but changing its number makes old data land in
    // another field or be skipped.
    static constexpr PBField kFields[] = {
        pbField<T::String, &JAVPBStoreAttributes::name_>(1, "name"),
        pbField<T::Uint32, &JAVPBStoreAttributes::defaultAlarmOffset_>(2, "defaultAlarmOffset"),
        pbField<T::Uint32, &JAVPBStoreAttributes::type_>(3, "type"),
        pbField<T::Bool, &JAVPBStoreAttributes::isEnabled_>(4, "isEnabled"),
        pbField<T::Bool, &JAVPBStoreAttributes::isFacebook_>(5, "isFacebook"),
        pbField<T::Bool, &JAVPBStoreAttributes::usesSelfAttendee_>(6, "usesSelfAttendee"),
        pbField<T::String, &JAVPBStoreAttributes::constraintsDescriptionPath_>(7, "constraintsDescriptionPath"),
        pbField<T::String, &JAVPBStoreAttributes::externalID_>(8, "externalID"),
        pbField<T::String, &JAVPBStoreAttributes::externalModificationTag_>(9, "externalModificationTag"),
        pbField<T::String, &JAVPBStoreAttributes::creatorBundleID_>(10, "creatorBundleID"),
        pbField<T::String, &JAVPBStoreAttributes::creatorCodeSigningIdentity_>(11, "creatorCodeSigningIdentity"),
        pbField<T::String, &JAVPBStoreAttributes::accountPersistentID_>(12, "accountPersistentID"),
        pbField<T::Bool, &JAVPBStoreAttributes::supportsSharedCalendars_>(13, "supportsSharedCalendars"),
        pbField<T::Bool, &JAVPBStoreAttributes::allowsTasks_>(14, "allowsTasks"),
        pbField<T::Bool, &JAVPBStoreAttributes::allowsEvents_>(15, "allowsEvents"),
        pbField<T::Bool, &JAVPBStoreAttributes::allowsCalendarAddDeleteModify_>(16, "allowsCalendarAddDeleteModify"),
        pbField<T::Bool, &JAVPBStoreAttributes::onlyCreatorCanModify_>(17, "onlyCreatorCanModify"),
        pbField<T::Bool, &JAVPBStoreAttributes::snoozeAlarmRequiresDetach_>(18, "snoozeAlarmRequiresDetach"),
        pbField<T::Bool, &JAVPBStoreAttributes::supportsAlarmAcknowledgedDate_>(19, "supportsAlarmAcknowledgedDate"),
        pbField<T::Bool, &JAVPBStoreAttributes::isLocalStore_>(20, "isLocalStore"),
    };
    return kFields;
}

} // namespace calendarsync
