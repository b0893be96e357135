#pragma once

// The phone's side of the calendar sync channel: the envelopes it sends, built with the
// channel's message classes, and a field-by-field writer for what a well-behaved phone never
// sends (lists of different lengths, foreign fields, several records in one envelope).

#include "calendarsync/protobuf/JAVPBProtoBuffMessage.h"
#include "platform/foundation/Value.h"
#include "platform/protobuf/PBDataWriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace phone::agenda {

// One protocol-buffer message as the phone writes it: fields in the order added.
class Message {
public:
    Message() = default;
    // Starts from a message's own encoding; fields added later follow it.
    explicit Message(const platform::protobuf::PBCodable& message);

    Message& varint(uint32_t field, uint64_t value);
    Message& boolean(uint32_t field, bool value) { return varint(field, value ? 1 : 0); }
    Message& fixed32(uint32_t field, uint32_t value);
    Message& float64(uint32_t field, double value);
    Message& bytes(uint32_t field, const std::string& value);
    Message& message(uint32_t field, const Message& value);
    const platform::Data& data() const { return writer_.data(); }

private:
    platform::protobuf::PBDataWriter writer_;
};

struct StoreRecord {
    std::optional<std::string> name{};
    std::optional<int32_t> defaultAlarmOffset{}; // sent as its 32 bits
    uint32_t type = 2;
    bool isLocalStore = false;
    std::optional<std::string> accountPersistentID{};
    bool allowsEvents = true;
    bool allowsTasks = true;
};

struct CalendarRecord {
    std::optional<std::string> uuid{};
    std::optional<std::string> storePersistentID{};
    bool storeIsLocal = false;
    bool withAttributes = true;
    std::optional<std::string> title{};
    uint64_t supportedEntityTypes = 3;
    int32_t sharingInvitationResponse = 0; // sent widened with its sign
    std::optional<std::string> publishedURL{};
    bool isDefaultTaskCalendar = false;
    bool isDefaultEventCalendar = false;
};

struct ItemMetadata {
    std::string key{};
    uint64_t entityType = 2;
    std::optional<uint64_t> attendeeStatus{};
    std::optional<uint64_t> invitationStatus{};
    std::optional<std::string> selfAttendeeEmail{};
    std::optional<std::string> selfAttendeeUUID{};
    std::optional<std::string> selfOrganizerEmail{};
    std::optional<std::string> selfOrganizerUUID{};
    std::optional<std::string> externalID{};
    // The six change flags (date, time, title, location, attendee comment, attendee status);
    // none leaves a flag out.
    std::optional<bool> flags[6]{};
};

struct ICSRecord {
    std::optional<std::string> calendarUUID{};
    bool defaultLocalCalendar = false;
    std::optional<std::string> syncID{};
    std::optional<std::string> ics{}; // none: a metadata-only record
    uint32_t calendarItemCount = 1;
    std::optional<std::string> oldCalendarIdentifier{};
    std::optional<std::string> oldIdentifier{};
    std::optional<std::string> nuevoIdentifier{};
    std::optional<double> taskCompletionDate{};
    std::vector<ItemMetadata> metadata{};
    // Keys written after the metadata's own, with no value beside them.
    std::vector<std::string> unpairedKeys{};
};

struct DeletionRecord {
    std::optional<std::string> syncId{};
    std::optional<uint32_t> type{};
    std::optional<std::string> calendarIdentifier{};
};

std::shared_ptr<calendarsync::JAVPBStoreWrapper> storeWrapper(const StoreRecord& record);
std::shared_ptr<calendarsync::JAVPBCalendarWrapper> calendarWrapper(const CalendarRecord& record);
std::shared_ptr<calendarsync::JAVPBICSWrapper> icsWrapper(const ICSRecord& record);
std::shared_ptr<calendarsync::JAVPBDeletionWrapper> deletionWrapper(const DeletionRecord& record);

// The same records as the start of a message that a test may add fields to.
Message storeRecord(const StoreRecord& record);
Message calendarRecord(const CalendarRecord& record);
Message icsRecord(const ICSRecord& record);
Message deletionRecord(const DeletionRecord& record);

// Envelope field numbers of the four records.
inline constexpr uint32_t kEnvelopeStore = 1;
inline constexpr uint32_t kEnvelopeCalendar = 2;
inline constexpr uint32_t kEnvelopeICS = 3;
inline constexpr uint32_t kEnvelopeDeletion = 4;
inline constexpr uint32_t kEnvelopePacketNumber = 20;

// An envelope holding one record, as the phone sends it.
platform::Data envelope(uint32_t recordField, const Message& record, uint32_t packetNumber = 1);
platform::Data envelope(const StoreRecord& record, uint32_t packetNumber = 1);
platform::Data envelope(const CalendarRecord& record, uint32_t packetNumber = 1);
platform::Data envelope(const ICSRecord& record, uint32_t packetNumber = 1);
platform::Data envelope(const DeletionRecord& record, uint32_t packetNumber = 1);

// What the watch sends on the channel (records and mutations), or null when the bytes do not
// read as an envelope.
std::shared_ptr<calendarsync::JAVPBProtoBuffMessage> readEnvelope(std::span<const uint8_t> bytes);

} // namespace phone::agenda
