/*
 * Declares the envelope that carries the other calendar messages: eight message-typed members and
 * one packet number. No member names the payload in use, and the field table does not make them
 * exclusive.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBCalendarWrapper.h"
#include "calendarsync/protobuf/JAVPBDeleteEvent.h"
#include "calendarsync/protobuf/JAVPBDeletionWrapper.h"
#include "calendarsync/protobuf/JAVPBICSWrapper.h"
#include "calendarsync/protobuf/JAVPBSetAlarmSnooze.h"
#include "calendarsync/protobuf/JAVPBSetParticipantStatus.h"
#include "calendarsync/protobuf/JAVPBSetReminderComplete.h"
#include "calendarsync/protobuf/JAVPBStoreWrapper.h"
#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBProtoBuffMessage : public platform::protobuf::PBMessage<JAVPBProtoBuffMessage> {
public:
    // The second macro argument yields the member with a trailing underscore that fieldTable()
    // points to, while the wire name is spelled separately in the table: iCSWrapper gives
    // iCSWrapper_, but its row says ICSWrapper.
    JAVPB_MESSAGE(JAVPBStoreWrapper, storeWrapper, StoreWrapper)
    JAVPB_MESSAGE(JAVPBCalendarWrapper, calendarWrapper, CalendarWrapper)
    JAVPB_MESSAGE(JAVPBICSWrapper, iCSWrapper, ICSWrapper)
    JAVPB_MESSAGE(JAVPBDeletionWrapper, deletionWrapper, DeletionWrapper)
    JAVPB_MESSAGE(JAVPBSetReminderComplete, setReminderComplete, SetReminderComplete)
    JAVPB_MESSAGE(JAVPBSetParticipantStatus, setParticipantStatus, SetParticipantStatus)
    JAVPB_MESSAGE(JAVPBSetAlarmSnooze, setAlarmSnooze, SetAlarmSnooze)
    JAVPB_MESSAGE(JAVPBDeleteEvent, deleteEvent, DeleteEvent)
    JAVPB_SCALAR(uint32_t, packetNumber, PacketNumber)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
