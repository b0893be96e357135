#include "tools/phone/PhoneAgenda.h"

namespace phone::agenda {

namespace pb = platform::protobuf;
using namespace calendarsync;

Message::Message(const pb::PBCodable& message) {
    message.writeTo(writer_);
}

Message& Message::varint(uint32_t field, uint64_t value) {
    pb::PBDataWriterWriteUint64Field(writer_, value, field);
    return *this;
}

Message& Message::fixed32(uint32_t field, uint32_t value) {
    pb::PBDataWriterWriteFixed32Field(writer_, value, field);
    return *this;
}

Message& Message::float64(uint32_t field, double value) {
    pb::PBDataWriterWriteDoubleField(writer_, value, field);
    return *this;
}

Message& Message::bytes(uint32_t field, const std::string& value) {
    pb::PBDataWriterWriteStringField(writer_, value, field);
    return *this;
}

Message& Message::message(uint32_t field, const Message& value) {
    pb::PBDataWriterWriteDataField(writer_, value.data(), field);
    return *this;
}

static std::shared_ptr<JAVPBStoreAttributes> storeAttributes(const StoreRecord& r) {
    auto attributes = std::make_shared<JAVPBStoreAttributes>();
    attributes->setName(r.name);
    if (r.defaultAlarmOffset)
        attributes->setDefaultAlarmOffset(uint32_t(*r.defaultAlarmOffset));
    attributes->setType(r.type);
    attributes->setIsEnabled(true);
    attributes->setAccountPersistentID(r.accountPersistentID);
    attributes->setAllowsTasks(r.allowsTasks);
    attributes->setAllowsEvents(r.allowsEvents);
    attributes->setIsLocalStore(r.isLocalStore);
    return attributes;
}

std::shared_ptr<JAVPBStoreWrapper> storeWrapper(const StoreRecord& r) {
    auto wrapper = std::make_shared<JAVPBStoreWrapper>();
    wrapper->setAttributes(storeAttributes(r));
    return wrapper;
}

static std::shared_ptr<JAVPBStoreID> storeID(const CalendarRecord& r) {
    auto store = std::make_shared<JAVPBStoreID>();
    if (r.storeIsLocal)
        store->setIsLocalStore(true);
    else
        store->setPersistentID(r.storePersistentID);
    return store;
}

static std::shared_ptr<JAVPBCalendarAttributes> calendarAttributes(const CalendarRecord& r) {
    auto attributes = std::make_shared<JAVPBCalendarAttributes>();
    attributes->setUUID(r.uuid);
    attributes->setTitle(r.title);
    attributes->setSharingInvitationResponse(uint64_t(int64_t(r.sharingInvitationResponse)));
    attributes->setPublishedURLString(r.publishedURL);
    attributes->setSupportedEntityTypes(r.supportedEntityTypes);
    return attributes;
}

std::shared_ptr<JAVPBCalendarWrapper> calendarWrapper(const CalendarRecord& r) {
    auto wrapper = std::make_shared<JAVPBCalendarWrapper>();
    wrapper->setStoreIdentifier(storeID(r));
    wrapper->setCalendarIdentifier(r.uuid);
    if (r.withAttributes)
        wrapper->setAttributes(calendarAttributes(r));
    wrapper->setIsDefaultTaskCalendar(r.isDefaultTaskCalendar);
    wrapper->setIsDefaultEventCalendar(r.isDefaultEventCalendar);
    return wrapper;
}

using MetadataFlagSetter = void (JAVPBICSWrapperMetadata::*)(bool);
static constexpr MetadataFlagSetter kFlagSetters[6] = {
    &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagDate,
    &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagTime,
    &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagTitle,
    &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagLocation,
    &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagAttendeeComment,
    &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagAttendeeStatus,
};

static std::shared_ptr<JAVPBICSWrapperMetadata> metadataMessage(const ItemMetadata& m) {
    auto out = std::make_shared<JAVPBICSWrapperMetadata>();
    out->setSelfAttendeeEmail(m.selfAttendeeEmail);
    if (m.invitationStatus)
        out->setInvitationStatus(*m.invitationStatus);
    out->setEntityType(m.entityType);
    for (size_t i = 0; i < 6; ++i)
        if (m.flags[i])
            (out.get()->*kFlagSetters[i])(*m.flags[i]);
    out->setSelfAttendeeUUID(m.selfAttendeeUUID);
    out->setSelfOrganizerEmail(m.selfOrganizerEmail);
    out->setSelfOrganizerUUID(m.selfOrganizerUUID);
    out->setExternalID(m.externalID);
    if (m.attendeeStatus)
        out->setAttendeeStatus(*m.attendeeStatus);
    return out;
}

std::shared_ptr<JAVPBICSWrapper> icsWrapper(const ICSRecord& r) {
    auto wrapper = std::make_shared<JAVPBICSWrapper>();
    if (r.ics)
        wrapper->setICSData(platform::Data(r.ics->begin(), r.ics->end()));
    auto calendar = std::make_shared<JAVPBCalendarIdentifier>();
    calendar->setIdentifier(r.calendarUUID);
    calendar->setIsDefaultLocalCalendar(r.defaultLocalCalendar);
    wrapper->setCalendarIdentifier(calendar);
    wrapper->setCalendarItemCount(r.calendarItemCount);
    for (const auto& m : r.metadata)
        wrapper->addMetadataKeys(m.key);
    for (const auto& key : r.unpairedKeys)
        wrapper->addMetadataKeys(key);
    for (const auto& m : r.metadata)
        wrapper->addMetadataValues(metadataMessage(m));
    wrapper->setSyncID(r.syncID);
    wrapper->setOldCalendarIdentifier(r.oldCalendarIdentifier);
    if (r.taskCompletionDate)
        wrapper->setTaskCompletionDate(*r.taskCompletionDate);
    wrapper->setOldIdentifier(r.oldIdentifier);
    wrapper->setNuevoIdentifier(r.nuevoIdentifier);
    return wrapper;
}

std::shared_ptr<JAVPBDeletionWrapper> deletionWrapper(const DeletionRecord& r) {
    auto wrapper = std::make_shared<JAVPBDeletionWrapper>();
    wrapper->setSyncId(r.syncId);
    if (r.type)
        wrapper->setType(*r.type);
    wrapper->setCalendarIdentifier(r.calendarIdentifier);
    return wrapper;
}

Message storeRecord(const StoreRecord& r) {
    return Message(*storeWrapper(r));
}
Message calendarRecord(const CalendarRecord& r) {
    return Message(*calendarWrapper(r));
}
Message icsRecord(const ICSRecord& r) {
    return Message(*icsWrapper(r));
}
Message deletionRecord(const DeletionRecord& r) {
    return Message(*deletionWrapper(r));
}

platform::Data envelope(uint32_t recordField, const Message& record, uint32_t packetNumber) {
    return Message()
        .message(recordField, record)
        .fixed32(kEnvelopePacketNumber, packetNumber)
        .data();
}

static platform::Data numbered(JAVPBProtoBuffMessage& envelope, uint32_t packetNumber) {
    envelope.setPacketNumber(packetNumber);
    return envelope.data();
}

platform::Data envelope(const StoreRecord& r, uint32_t n) {
    JAVPBProtoBuffMessage e;
    e.setStoreWrapper(storeWrapper(r));
    return numbered(e, n);
}
platform::Data envelope(const CalendarRecord& r, uint32_t n) {
    JAVPBProtoBuffMessage e;
    e.setCalendarWrapper(calendarWrapper(r));
    return numbered(e, n);
}
platform::Data envelope(const ICSRecord& r, uint32_t n) {
    JAVPBProtoBuffMessage e;
    e.setICSWrapper(icsWrapper(r));
    return numbered(e, n);
}
platform::Data envelope(const DeletionRecord& r, uint32_t n) {
    JAVPBProtoBuffMessage e;
    e.setDeletionWrapper(deletionWrapper(r));
    return numbered(e, n);
}

std::shared_ptr<JAVPBProtoBuffMessage> readEnvelope(std::span<const uint8_t> bytes) {
    return JAVPBProtoBuffMessage::initWithData(bytes);
}

} // namespace phone::agenda
