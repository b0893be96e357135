/*
 * Supplies the table that ties the members of the envelope message to protobuf field numbers, wire
 * types and names. A payload added to the class has no wire form until it gets a row here.
 */
#include "calendarsync/protobuf/JAVPBProtoBuffMessage.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBProtoBuffMessage::fieldTable() {
    // The returned span points into this array, so it needs static storage. Field numbers identify
    // values on the wire: the gaps after 4 and 13 must stay as they are.
    static constexpr PBField kFields[] = {
        pbField<T::Message, &JAVPBProtoBuffMessage::storeWrapper_>(1, "storeWrapper"),
        pbField<T::Message, &JAVPBProtoBuffMessage::calendarWrapper_>(2, "calendarWrapper"),
        pbField<T::Message, &JAVPBProtoBuffMessage::iCSWrapper_>(3, "ICSWrapper"),
        pbField<T::Message, &JAVPBProtoBuffMessage::deletionWrapper_>(4, "deletionWrapper"),
        pbField<T::Message, &JAVPBProtoBuffMessage::setReminderComplete_>(10, "setReminderComplete"),
        pbField<T::Message, &JAVPBProtoBuffMessage::setParticipantStatus_>(11, "setParticipantStatus"),
        pbField<T::Message, &JAVPBProtoBuffMessage::setAlarmSnooze_>(12, "setAlarmSnooze"),
        pbField<T::Message, &JAVPBProtoBuffMessage::deleteEvent_>(13, "deleteEvent"),
        pbField<T::Fixed32, &JAVPBProtoBuffMessage::packetNumber_>(20, "packetNumber"),
    };
    return kFields;
}

} // namespace calendarsync
