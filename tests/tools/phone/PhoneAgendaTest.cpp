#include "tools/phone/PhoneAgenda.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace agenda = phone::agenda;

namespace {

std::string hex(const platform::Data& data) {
    std::string out;
    char buf[3];
    for (uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

struct Case {
    const char* name;
    platform::Data bytes;
    const char* expected; // hex, spaced field by field
};

std::string unspaced(std::string s) {
    std::erase(s, ' ');
    return s;
}

agenda::ItemMetadata everyMetadataField() {
    agenda::ItemMetadata m{.key = "K",
                           .entityType = 3,
                           .attendeeStatus = 2,
                           .invitationStatus = 1,
                           .selfAttendeeEmail = "a",
                           .selfAttendeeUUID = "b",
                           .selfOrganizerEmail = "c",
                           .selfOrganizerUUID = "d",
                           .externalID = "e"};
    for (int i = 0; i < 6; ++i)
        m.flags[i] = i % 2 == 0;
    return m;
}

} // namespace

TEST(PhoneAgendaTest, EnvelopesKeepTheirBytes) {
    agenda::ICSRecord full{.calendarUUID = "C",
                           .defaultLocalCalendar = true,
                           .syncID = "S",
                           .ics = "I",
                           .calendarItemCount = 2,
                           .oldCalendarIdentifier = "O",
                           .oldIdentifier = "P",
                           .nuevoIdentifier = "N",
                           .taskCompletionDate = 1.5,
                           .metadata = {everyMetadataField(), {.key = "L"}},
                           .unpairedKeys = {"U"}};
    const Case cases[] = {
        {"store, defaults", agenda::envelope(agenda::StoreRecord{}),
         "0a0d 0a0b 1802 2001 7001 7801 a00100 a501 01000000"},
        {"store, every field",
         agenda::envelope(agenda::StoreRecord{.name = "M",
                                              .defaultAlarmOffset = -1,
                                              .type = 1,
                                              .isLocalStore = true,
                                              .accountPersistentID = "A",
                                              .allowsEvents = false,
                                              .allowsTasks = false},
                          0x01020304),
         "0a19 0a17 0a014d 10ffffffff0f 1801 2001 620141 7000 7800 a00101 a501 04030201"},
        {"calendar, defaults", agenda::envelope(agenda::CalendarRecord{}),
         "120e 0a00 1a06 c00100 900203 2000 2800 a501 01000000"},
        {"calendar, every field",
         agenda::envelope(agenda::CalendarRecord{.uuid = "U",
                                                 .storePersistentID = "P",
                                                 .title = "T",
                                                 .supportedEntityTypes = 1,
                                                 .sharingInvitationResponse = -1,
                                                 .publishedURL = "W",
                                                 .isDefaultTaskCalendar = true,
                                                 .isDefaultEventCalendar = true},
                          9),
         "1227 0a03 0a0150 120155 1a19 0a0155 120154 c001 ffffffffffffffffff01 ca010157 900201 "
         "2001 2801 a501 09000000"},
        {"calendar of the local store, no attributes",
         agenda::envelope(agenda::CalendarRecord{
             .uuid = "U", .storePersistentID = "P", .storeIsLocal = true, .withAttributes = false}),
         "120b 0a02 1001 120155 2000 2800 a501 01000000"},
        {"calendar items, defaults", agenda::envelope(agenda::ICSRecord{}),
         "1a06 1202 1000 1801 a501 01000000"},
        {"calendar items, every field", agenda::envelope(full, 200),
         "1a51 0a0149 1205 0a0143 1001 1802 22014b 22014c 220155 2a21 0a0161 1001 1803 2001 2800 "
         "3001 3800 4001 4800 520162 5a0163 620164 6a0165 7002 2a02 1802 320153 3a014f "
         "41000000000000f83f 4a0150 52014e a501 c8000000"},
        {"deletion, defaults", agenda::envelope(agenda::DeletionRecord{}), "2200 a501 01000000"},
        {"deletion, every field",
         agenda::envelope(
             agenda::DeletionRecord{.syncId = "S", .type = 4, .calendarIdentifier = "C"}),
         "2208 0a0153 1004 1a0143 a501 01000000"},
        {"a record under another field",
         agenda::envelope(7, agenda::deletionRecord({.type = 1}), 2), "3a02 1001 a501 02000000"},
        {"field by field",
         agenda::Message()
             .varint(1, 300)
             .boolean(2, true)
             .fixed32(3, 5)
             .float64(4, -2.0)
             .bytes(5, "xy")
             .message(6, agenda::Message().boolean(1, false))
             .data(),
         "08ac02 1001 1d05000000 2100000000000000c0 2a027879 32020800"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(c.bytes), unspaced(c.expected)) << c.name;
}

TEST(PhoneAgendaTest, ReadsWhatTheWatchSends) {
    agenda::ICSRecord record{
        .syncID = "S", .ics = "BEGIN:VCALENDAR", .metadata = {{.key = "EV-1"}}};
    auto envelope = agenda::readEnvelope(agenda::envelope(record, 42));
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->packetNumber(), 42u);
    ASSERT_TRUE(envelope->hasICSWrapper());
    EXPECT_TRUE(envelope->iCSWrapper()->isEqual(*agenda::icsWrapper(record)));

    auto deletion = std::make_shared<calendarsync::JAVPBDeleteEvent>();
    deletion->setEventIdentifier("ev-3");
    deletion->setSpan(1);
    calendarsync::JAVPBProtoBuffMessage mutation;
    mutation.setDeleteEvent(deletion);
    auto read = agenda::readEnvelope(mutation.data());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqual(mutation));
    EXPECT_FALSE(read->hasPacketNumber());
}

TEST(PhoneAgendaTest, BytesThatDoNotReadGiveNoEnvelope) {
    const platform::Data cases[] = {
        {0xa5, 0x01, 0x01, 0x02}, // a packet number cut short
        {0x1a, 0x05, 0x0a, 0x01}, // a record longer than what is left
        {0x3f},                   // an unknown field of wire type 7
    };
    for (const auto& bytes : cases)
        EXPECT_FALSE(agenda::readEnvelope(bytes)) << hex(bytes);
}
