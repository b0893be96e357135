#include "tools/phone/PhoneAgenda.h"

#include <cstring>

namespace phone::agenda {

void Message::raw(uint64_t value) {
    do {
        uint8_t byte = value & 0x7f;
        value >>= 7;
        data_.push_back(byte | (value ? 0x80 : 0));
    } while (value);
}

void Message::key(uint32_t field, uint8_t wireType) {
    raw(uint64_t(field) << 3 | wireType);
}

Message& Message::varint(uint32_t field, uint64_t value) {
    key(field, 0);
    raw(value);
    return *this;
}

Message& Message::fixed32(uint32_t field, uint32_t value) {
    key(field, 5);
    for (int i = 0; i < 4; ++i)
        data_.push_back(uint8_t(value >> (8 * i)));
    return *this;
}

Message& Message::float64(uint32_t field, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    key(field, 1);
    for (int i = 0; i < 8; ++i)
        data_.push_back(uint8_t(bits >> (8 * i)));
    return *this;
}

Message& Message::bytes(uint32_t field, const std::string& value) {
    key(field, 2);
    raw(value.size());
    data_.insert(data_.end(), value.begin(), value.end());
    return *this;
}

Message& Message::message(uint32_t field, const Message& value) {
    key(field, 2);
    raw(value.data_.size());
    data_.insert(data_.end(), value.data_.begin(), value.data_.end());
    return *this;
}

static void optionalString(Message& m, uint32_t field, const std::optional<std::string>& s) {
    if (s)
        m.bytes(field, *s);
}

Message storeRecord(const StoreRecord& r) {
    Message attributes;
    optionalString(attributes, 1, r.name);
    if (r.defaultAlarmOffset)
        attributes.varint(2, uint32_t(*r.defaultAlarmOffset));
    attributes.varint(3, r.type);
    attributes.boolean(4, true);
    optionalString(attributes, 12, r.accountPersistentID);
    attributes.boolean(14, r.allowsTasks);
    attributes.boolean(15, r.allowsEvents);
    attributes.boolean(20, r.isLocalStore);
    return Message().message(1, attributes);
}

Message calendarRecord(const CalendarRecord& r) {
    Message store;
    if (r.storeIsLocal)
        store.boolean(2, true);
    else
        optionalString(store, 1, r.storePersistentID);
    Message wrapper;
    wrapper.message(1, store);
    optionalString(wrapper, 2, r.uuid);
    if (r.withAttributes) {
        Message attributes;
        optionalString(attributes, 1, r.uuid);
        optionalString(attributes, 2, r.title);
        attributes.varint(24, uint64_t(int64_t(r.sharingInvitationResponse)));
        optionalString(attributes, 25, r.publishedURL);
        attributes.varint(34, r.supportedEntityTypes);
        wrapper.message(3, attributes);
    }
    wrapper.boolean(4, r.isDefaultTaskCalendar);
    wrapper.boolean(5, r.isDefaultEventCalendar);
    return wrapper;
}

static Message metadataMessage(const ItemMetadata& m) {
    Message out;
    optionalString(out, 1, m.selfAttendeeEmail);
    if (m.invitationStatus)
        out.varint(2, *m.invitationStatus);
    out.varint(3, m.entityType);
    for (uint32_t i = 0; i < 6; ++i)
        if (m.flags[i])
            out.boolean(4 + i, *m.flags[i]);
    optionalString(out, 10, m.selfAttendeeUUID);
    optionalString(out, 11, m.selfOrganizerEmail);
    optionalString(out, 12, m.selfOrganizerUUID);
    optionalString(out, 13, m.externalID);
    if (m.attendeeStatus)
        out.varint(14, *m.attendeeStatus);
    return out;
}

Message icsRecord(const ICSRecord& r) {
    Message wrapper;
    optionalString(wrapper, 1, r.ics);
    Message calendar;
    optionalString(calendar, 1, r.calendarUUID);
    calendar.boolean(2, r.defaultLocalCalendar);
    wrapper.message(2, calendar);
    wrapper.varint(3, r.calendarItemCount);
    for (const auto& m : r.metadata)
        wrapper.bytes(4, m.key);
    for (const auto& key : r.unpairedKeys)
        wrapper.bytes(4, key);
    for (const auto& m : r.metadata)
        wrapper.message(5, metadataMessage(m));
    optionalString(wrapper, 6, r.syncID);
    optionalString(wrapper, 7, r.oldCalendarIdentifier);
    if (r.taskCompletionDate)
        wrapper.float64(8, *r.taskCompletionDate);
    optionalString(wrapper, 9, r.oldIdentifier);
    optionalString(wrapper, 10, r.nuevoIdentifier);
    return wrapper;
}

Message deletionRecord(const DeletionRecord& r) {
    Message wrapper;
    optionalString(wrapper, 1, r.syncId);
    if (r.type)
        wrapper.varint(2, *r.type);
    optionalString(wrapper, 3, r.calendarIdentifier);
    return wrapper;
}

platform::Data envelope(uint32_t recordField, const Message& record, uint32_t packetNumber) {
    return Message().message(recordField, record).fixed32(kEnvelopePacketNumber, packetNumber).data();
}

platform::Data envelope(const StoreRecord& r, uint32_t n) {
    return envelope(kEnvelopeStore, storeRecord(r), n);
}
platform::Data envelope(const CalendarRecord& r, uint32_t n) {
    return envelope(kEnvelopeCalendar, calendarRecord(r), n);
}
platform::Data envelope(const ICSRecord& r, uint32_t n) {
    return envelope(kEnvelopeICS, icsRecord(r), n);
}
platform::Data envelope(const DeletionRecord& r, uint32_t n) {
    return envelope(kEnvelopeDeletion, deletionRecord(r), n);
}

} // namespace phone::agenda
