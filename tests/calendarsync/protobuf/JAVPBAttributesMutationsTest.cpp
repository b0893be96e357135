/*
 * Checks the encoded bytes of the calendar, store and mutation messages against hand-computed
 * protobuf encodings. Most tests set fields and either compare data() byte for byte or pass it to
 * keysOf, which reduces an encoding to its field numbers and wire types. The others feed
 * hand-built bytes to readFrom and look at what was kept. Together they pin field numbers, output
 * order and the rule that a field set to false or zero is still written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "calendarsync/protobuf/JAVPBProtoBuffMessage.h"

namespace calendarsync {
namespace {

using platform::protobuf::PBDataReader;
using platform::protobuf::PBFieldType;
using Bytes = std::vector<uint8_t>;

// One decoded field key: the low three bits of the key varint are the wire type and the rest is
// the field number.
struct Key {
    uint32_t number;
    uint8_t wireType;
};

// The keys of a message's encoding, skipping the values by their wire type.
static std::vector<Key> keysOf(const Bytes& bytes) {
    std::vector<Key> keys;
    PBDataReader r(bytes);
    while (r.hasMoreData()) {
        // For example, the bytes 0xB0 0x02 give 0x30 + (2 << 7) = 304, which is field 38 (304 >>
        // 3) with wire type 0.
        const uint64_t key = r.readVarint();
        keys.push_back({uint32_t(key >> 3), uint8_t(key & 7)});
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(platform::protobuf::PBReaderSkipValueWithTag(r, key >> 3, uint8_t(key & 7)));
    }
    return keys;
}

// Sets 17 booleans and 5 numbers, the 22 fields the tests count. The loop works because the
// boolean setters share one signature, so their member pointers fit in one list.
static JAVPBCalendarAttributes allScalarsSet() {
    JAVPBCalendarAttributes a;
    for (auto set : {&JAVPBCalendarAttributes::setIsReadonly, &JAVPBCalendarAttributes::setIsHidden,
                      &JAVPBCalendarAttributes::setIsImmutable, &JAVPBCalendarAttributes::setIsInbox,
                      &JAVPBCalendarAttributes::setIsNotificationsCollection,
                      &JAVPBCalendarAttributes::setIsSharingInvitation,
                      &JAVPBCalendarAttributes::setIsSubscribed,
                      &JAVPBCalendarAttributes::setIsHolidayCalendar,
                      &JAVPBCalendarAttributes::setIsFamilyCalendar,
                      &JAVPBCalendarAttributes::setIsIgnoringEventAlerts,
                      &JAVPBCalendarAttributes::setIsIgnoringSharedCalendarNotifications,
                      &JAVPBCalendarAttributes::setIsSchedulingProhibited,
                      &JAVPBCalendarAttributes::setIsDefaultCalendarForStore,
                      &JAVPBCalendarAttributes::setCanBePublished,
                      &JAVPBCalendarAttributes::setCanBeShared, &JAVPBCalendarAttributes::setIsPublished,
                      &JAVPBCalendarAttributes::setHasBeenAlerted})
        (a.*set)(true);
    a.setDisplayOrder(-1);
    a.setSharingStatus(1);
    a.setSharingInvitationResponse(UINT64_MAX);
    a.setSupportedEntityTypes(6);
    // An explicit zero marks the field as set and must still add its key to the encoding.
    a.setInvitationStatus(0);
    return a;
}

TEST(JAVPBCalendarAttributesWire, EveryScalarWrites22Varints) {
    const auto keys = keysOf(allScalarsSet().data());
    EXPECT_EQ(keys.size(), 22u);
    for (const auto& k : keys)
        EXPECT_EQ(k.wireType, 0) << k.number;
}

TEST(JAVPBCalendarAttributesWire, EveryFieldWrites49FieldsWithout38) {
    auto a = allScalarsSet();
    JAVPBCalendarAttributes strings;
    for (const auto& f : JAVPBCalendarAttributes::fieldTable()) {
        if (f.type != PBFieldType::String && f.type != PBFieldType::Bytes)
            continue;
        // A one-byte key, the length 1 and the value 'x'. This fits field numbers up to 15 only,
        // as the key byte has four bits for the number.
        Bytes row{uint8_t(f.number << 3 | 2), 1, 'x'};
        // Larger numbers need a two-byte key: the low seven bits with the continuation bit, then
        // the number shifted right by 4. Field 20 gives 20 << 3 | 2 = 162, written as 0xA2 0x01.
        if (f.number >= 16)
            row = {uint8_t(f.number << 3 | 2 | 0x80), uint8_t(f.number >> 4), 1, 'x'};
        PBDataReader r(row);
        ASSERT_TRUE(strings.readFrom(r));
    }
    // Adds the string and data fields to a, whose scalars must survive the copy.
    strings.copyTo(a);
    const auto keys = keysOf(a.data());
    // 22 scalars and 27 string or data fields. Numbers 1 to 37 and 39 to 50 make the same 49, in
    // ascending order.
    ASSERT_EQ(keys.size(), 49u);
    uint32_t expected = 1;
    for (const auto& k : keys) {
        if (expected == 38)
            ++expected;
        EXPECT_EQ(k.number, expected++);
    }
}

TEST(JAVPBCalendarAttributesWire, Field38SkippedWhateverItsWireType) {
    const Bytes cases[] = {
        {0xB0, 0x02, 0x05},                         // varint
        {0xB1, 0x02, 1, 2, 3, 4, 5, 6, 7, 8},       // 64-bit
        {0xB2, 0x02, 0x02, 'a', 'b'},               // length-delimited
        {0xB5, 0x02, 1, 2, 3, 4},                   // 32-bit
    };
    for (const auto& prefix : cases) {
        Bytes bytes = prefix;
        // A skip that took too few or too many bytes would lose this title, so reading "T" proves
        // that the whole unknown value was passed over.
        bytes.insert(bytes.end(), {0x12, 0x01, 'T'}); // title follows
        JAVPBCalendarAttributes a;
        PBDataReader r(bytes);
        EXPECT_TRUE(a.readFrom(r)) << int(prefix[0]);
        EXPECT_EQ(a.title(), "T");
        EXPECT_EQ(a.dictionaryRepresentation().size(), 1u);
    }
}

TEST(JAVPBCalendarAttributesWire, WideAndNegativeValuesRoundTrip) {
    JAVPBCalendarAttributes a;
    a.setSharingInvitationResponse(UINT64_MAX);
    // 0xC0 0x01 is 192, field 24 as a varint. The 64 one-bits take nine bytes of seven bits each,
    // and a tenth byte for the last bit.
    EXPECT_EQ(a.data(), (Bytes{0xC0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
    a.setDisplayOrder(-1);
    const auto back = JAVPBCalendarAttributes::initWithData(a.data());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sharingInvitationResponse(), UINT64_MAX);
    EXPECT_EQ(back->displayOrder(), -1);
}

TEST(JAVPBStoreAttributesWire, OnlyIsLocalStoreFalse) {
    JAVPBStoreAttributes a;
    a.setIsLocalStore(false);
    // 0xA0 0x01 is 160, field 20 as a varint, followed by the value 0.
    EXPECT_EQ(a.data(), (Bytes{0xA0, 0x01, 0x00}));
}

TEST(JAVPBMutationWire, ReminderCompleteFalseStillWritten) {
    JAVPBSetReminderComplete m;
    m.setIsComplete(false);
    m.setCalendarName("C");
    // The leading 0x08 0x00 is field 1 with the value false; leaving it out would make "not
    // complete" look the same as a field that was never set.
    EXPECT_EQ(m.data(), (Bytes{0x08, 0x00, 0x12, 0x01, 'C'}));
}

TEST(JAVPBMutationWire, DeleteEventOrderAndEnvelope) {
    auto del = std::make_shared<JAVPBDeleteEvent>();
    JAVPBProtoBuffMessage envelope;
    // The envelope shares the object instead of copying it, so the fields set on del afterwards
    // still appear in the envelope's bytes.
    envelope.setDeleteEvent(del);
    // The setters run in reverse field order to show that the output follows field numbers, not
    // call order.
    del->setSpan(1);
    del->setStoreIdentifier("s");
    del->setCalendarTitle("t");
    del->setCalendarIdentifier("c");
    del->setEventStart(1.0);
    del->setEventTitle("e");
    del->setEventIdentifier("i");
    // 0x19 is field 3 with a 64-bit value; 1.0 is 0x3FF0000000000000, stored low byte first, hence
    // the closing 0xF0 0x3F.
    const Bytes inner{0x0A, 0x01, 'i', 0x12, 0x01, 'e', 0x19, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                      0x22, 0x01, 'c', 0x2A, 0x01, 't', 0x32, 0x01, 's', 0x38, 0x01};
    EXPECT_EQ(del->data(), inner);
    // 0x6A is 106, field 13 as length-delimited. The inner message has 26 bytes, so its length
    // fits in one varint byte.
    Bytes outer{0x6A, uint8_t(inner.size())};
    outer.insert(outer.end(), inner.begin(), inner.end());
    EXPECT_EQ(envelope.data(), outer);
}

// One message type serves reminders and events. Fields 1, 2 and 5 are common, 3 and 4 belong to a
// reminder, 6 and 7 to an event, and a null title simply leaves field 3 out.
TEST(JAVPBMutationWire, SnoozeForms) {
    auto common = [](JAVPBSetAlarmSnooze& m) {
        m.setSnoozeAmount(300);
        m.setCalendarName("Cal");
        m.setAlarmIdentifier("alarm");
    };
    JAVPBSetAlarmSnooze reminder, untitled, event;
    common(reminder);
    reminder.setReminderTitle("Buy");
    reminder.setExternalIdentifier("ext");
    common(untitled);
    untitled.setReminderTitle(std::nullopt);
    untitled.setExternalIdentifier("ext");
    common(event);
    event.setStoreIdentifier("store");
    event.setItemIdentifier("item");

    auto numbers = [](const JAVPBSetAlarmSnooze& m) {
        std::vector<uint32_t> out;
        for (const auto& k : keysOf(m.data()))
            out.push_back(k.number);
        return out;
    };
    EXPECT_EQ(numbers(reminder), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(numbers(untitled), (std::vector<uint32_t>{1, 2, 4, 5}));
    EXPECT_EQ(numbers(event), (std::vector<uint32_t>{1, 2, 5, 6, 7}));

    // With the form-specific fields cleared on copies, only the common ones are left, so a field
    // that was set and then cleared must compare equal to one never set.
    JAVPBSetAlarmSnooze reminderShared = reminder, eventShared = event;
    for (auto* m : {&reminderShared, &eventShared}) {
        m->setReminderTitle(std::nullopt);
        m->setExternalIdentifier(std::nullopt);
        m->setItemIdentifier(std::nullopt);
        m->setStoreIdentifier(std::nullopt);
    }
    EXPECT_TRUE(reminderShared.isEqual(eventShared));
}

} // namespace
} // namespace calendarsync
