// The change serializer over envelopes the simulated phone writes, and over its own output.
#include "calendarsync/JAVProtobufSerializer.h"

#include "calendarsync/JAVCalendarWrapper.h"
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVStoreWrapper.h"
#include "calendarsync/protobuf/JAVPBProtoBuffMessage.h"
#include "platform/log/Logger.h"
#include "tests/calendarsync/StoreTestSupport.h"
#include "tools/phone/PhoneAgenda.h"

namespace storetest {
namespace {

using calendarsync::JAVPBProtoBuffMessage;
using platform::kz::KZChangeType;
namespace agenda = phone::agenda;

// Checks the change serializer in both directions: bytes built with the phone's agenda helpers are
// decoded into wrappers, and wrappers are encoded and parsed again as envelopes so that single
// wire fields can be examined. Most tests go through decode() for the first and envelopeOf() for
// the second, and several chain them into a round trip. Wrappers show the decoded meaning, while
// envelopes show whether a field was sent at all. The packet counter is static and shared by all
// serializers, so its value carries over from one test to the next.
class JAVProtobufSerializerTest : public NoPairingTest {
protected:
    // The per-change lines are debug lines.
    void SetUp() override {
        NoPairingTest::SetUp();
        platform::log::Logger::setDebugEnabled(true);
    }
    void TearDown() override {
        platform::log::Logger::setDebugEnabled(false);
        NoPairingTest::TearDown();
    }
    // A wrong class or a failed decode is recorded as a failure but still returned as null,
    // because an ASSERT can't be used in a function that returns a value. A test that needs the
    // object to go on asserts it itself.
    template <class T> std::shared_ptr<T> decode(const platform::Data& bytes) {
        auto change = serializer_.changeFromData(bytes, KZChangeType::Update);
        auto typed = std::dynamic_pointer_cast<T>(change);
        EXPECT_TRUE(typed) << "decoded as another class or not at all";
        return typed;
    }
    // Parses the serializer's output without turning it back into a wrapper, which keeps the
    // has... checks available. Each call serializes anew and so uses up a packet number.
    std::shared_ptr<JAVPBProtoBuffMessage> envelopeOf(const platform::kz::KZChange& change) {
        auto bytes = serializer_.dataFromChange(change);
        auto envelope = JAVPBProtoBuffMessage::initWithData(bytes);
        EXPECT_TRUE(envelope);
        return envelope;
    }
    // A calendar item record of one event with full data and the given metadata.
    static agenda::ICSRecord eventRecord(std::vector<agenda::ItemMetadata> metadata) {
        agenda::ICSRecord r;
        r.calendarUUID = "CAL-1";
        r.syncID = "EV-1";
        r.ics = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
        r.metadata = std::move(metadata);
        return r;
    }

    JAVProtobufSerializer serializer_;
};

TEST_F(JAVProtobufSerializerTest, PacketNumbersFollowEachOtherAndWrap) {
    JAVDeletionWrapper deletion;
    deletion.identifier = "X";
    JAVProtobufSerializer other;
    auto first = envelopeOf(deletion)->packetNumber();
    auto second = JAVPBProtoBuffMessage::initWithData(other.dataFromChange(deletion))->packetNumber();
    EXPECT_EQ(second, first + 1) << "one counter for every serializer";
    EXPECT_EQ(log_.count("dataWithKZChange: serializing object of class: JAVDeletionWrapper S_PKT_NUM:"),
              2u);

    // The counter holds the last number given out and is raised before use. Set to 4294967294, it
    // gives 4294967295, the largest 32-bit value, and then wraps to 0.
    JAVProtobufSerializer::setPacketCounterForTesting(4294967294u);
    EXPECT_EQ(envelopeOf(deletion)->packetNumber(), 4294967295u);
    EXPECT_EQ(envelopeOf(deletion)->packetNumber(), 0u);
}

TEST_F(JAVProtobufSerializerTest, TheFirstRecordFieldWinsAndAnEnvelopeWithoutOneIsNothing) {
    // The ICS record is added first, yet the calendar is what comes out. The choice follows the
    // serializer's own order of checks, not the order in which the records were added.
    auto both = agenda::Message()
                    .message(agenda::kEnvelopeICS, agenda::icsRecord(eventRecord({})))
                    .message(agenda::kEnvelopeCalendar, agenda::calendarRecord({.uuid = "CAL-2"}))
                    .fixed32(agenda::kEnvelopePacketNumber, 7)
                    .data();
    auto calendar = decode<JAVCalendarWrapper>(both);
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->calendarIdentifier, "CAL-2");
    EXPECT_EQ(log_.count("KZChangeWithData: returning object of type: JAVCalendarWrapper R_PKT_NUM:7"), 1u);

    // Four inputs with no usable record must all end alike, with a null change and two error
    // lines. Empty input is a valid protobuf message without fields, whereas three 0xff bytes are
    // a field tag that never ends, since each byte says that another follows.
    struct Case {
        const char* name;
        platform::Data bytes;
    } cases[] = {
        {"packet number only", agenda::Message().fixed32(agenda::kEnvelopePacketNumber, 3).data()},
        {"a mutation message only", agenda::Message().message(10, agenda::Message().boolean(1, true)).data()},
        {"not a message", {0xff, 0xff, 0xff}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the counts of 1 below belong to this input alone.
        log_.clear();
        EXPECT_FALSE(serializer_.changeFromData(c.bytes, KZChangeType::Update));
        EXPECT_EQ(log_.countAtLevel("KZChangeWithData - unrecognized type: ", platform::log::kLevelError), 1u);
        EXPECT_EQ(log_.countAtLevel("Could not create wrapper object", platform::log::kLevelError), 1u);
    }

    // A change of a class the serializer has no record for. It still yields an envelope with a
    // packet number, but none of the four records is set, so decoding those bytes gives null.
    struct Foreign : platform::kz::KZChange {
        std::string objectIdentifier() const override { return "f"; }
        KZChangeType changeType() const override { return KZChangeType::Update; }
    } foreign;
    auto bytes = serializer_.dataFromChange(foreign);
    auto envelope = JAVPBProtoBuffMessage::initWithData(bytes);
    ASSERT_TRUE(envelope);
    EXPECT_TRUE(envelope->hasPacketNumber());
    EXPECT_FALSE(envelope->storeWrapper() || envelope->calendarWrapper() || envelope->iCSWrapper() ||
                 envelope->deletionWrapper());
    EXPECT_FALSE(serializer_.changeFromData(bytes, KZChangeType::Update));
}

TEST_F(JAVProtobufSerializerTest, StoreRecordsAndTheAlarmOffsetsSign) {
    auto store = decode<JAVStoreWrapper>(agenda::envelope(agenda::StoreRecord{
        .name = "Work", .defaultAlarmOffset = -900, .type = 2, .accountPersistentID = "acct-1"}));
    ASSERT_TRUE(store && store->attributes());
    EXPECT_EQ(store->attributes()->name, "Work");
    EXPECT_EQ(store->attributes()->defaultAlarmOffset, -900) << "its low 32 bits, signed";
    EXPECT_EQ(store->attributes()->type, 2);
    EXPECT_TRUE(store->attributes()->allowsEvents);
    EXPECT_EQ(store->objectIdentifier(), "acct-1");

    auto sent = envelopeOf(*store);
    ASSERT_TRUE(sent->storeWrapper() && sent->storeWrapper()->attributes());
    // The wire field is unsigned and 32 bits wide, so -900 travels as 4294967296 - 900 =
    // 4294966396. Decoding reads the same bits as signed and gets -900 back.
    EXPECT_EQ(sent->storeWrapper()->attributes()->defaultAlarmOffset(), 4294966396u);
    auto back = decode<JAVStoreWrapper>(sent->data());
    EXPECT_EQ(back->attributes()->defaultAlarmOffset, -900);

    auto none = decode<JAVStoreWrapper>(agenda::envelope(agenda::StoreRecord{}));
    EXPECT_FALSE(none->attributes()->defaultAlarmOffset) << "absent stays absent";

    // A wrapper without attributes still sends an attributes message. It carries isEnabled but no
    // name, so a receiver can't take the presence of the message as a sign that the store had
    // attributes.
    auto bare = JAVStoreWrapper::initWithAttributes(nullptr);
    auto empty = envelopeOf(*bare)->storeWrapper()->attributes();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->hasIsEnabled());
    EXPECT_FALSE(empty->hasName());
}

TEST_F(JAVProtobufSerializerTest, CalendarRecordsAndTheirStoreIdentifiers) {
    // For a local store only the local flag is sent. The persistent ID given here doesn't reach
    // the wire.
    auto local = JAVCalendarWrapper::initWithStoreIdentifier(
        JAVStoreID::initWithPersistentID("ignored", true), nullptr, "CAL-1");
    auto id = envelopeOf(*local)->calendarWrapper()->storeIdentifier();
    ASSERT_TRUE(id);
    EXPECT_TRUE(id->hasIsLocalStore() && id->isLocalStore());
    EXPECT_FALSE(id->hasPersistentID());

    // Neither local nor named: the identifier message is present but empty. A false local flag is
    // left out and not written as false.
    auto nameless = JAVCalendarWrapper::initWithStoreIdentifier(
        JAVStoreID::initWithPersistentID(std::nullopt, false), nullptr, "CAL-1");
    auto empty = envelopeOf(*nameless)->calendarWrapper()->storeIdentifier();
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->hasIsLocalStore() || empty->hasPersistentID());

    auto received = decode<JAVCalendarWrapper>(agenda::envelope(agenda::CalendarRecord{
        .uuid = "CAL-3", .storePersistentID = "acct-1", .title = "Home",
        .sharingInvitationResponse = -1, .publishedURL = "https://example.org/cal",
        .isDefaultEventCalendar = true}));
    ASSERT_TRUE(received && received->attributes());
    EXPECT_EQ(received->storeIdentifier()->persistentID(), "acct-1");
    EXPECT_FALSE(received->storeIdentifier()->isLocalStore());
    EXPECT_TRUE(received->isDefaultEventCalendar);
    EXPECT_FALSE(received->isDefaultTaskCalendar);
    EXPECT_EQ(received->attributes()->sharingInvitationResponse, -1);
    EXPECT_EQ(received->attributes()->supportedEntityTypes, 3);
    EXPECT_EQ(received->attributes()->publishedURL, "https://example.org/cal");
    auto sent = envelopeOf(*received)->calendarWrapper()->attributes();
    ASSERT_TRUE(sent);
    // Here -1 is widened to 64 bits, so every bit is set and the unsigned getter returns
    // UINT64_MAX. The alarm offset of a store record differs: it keeps to 32 bits.
    EXPECT_EQ(sent->sharingInvitationResponse(), UINT64_MAX) << "widened with its sign";

    // A string that doesn't parse as a URL leaves publishedURL unset, but the calendar and its
    // other attributes are still decoded.
    for (const char* bad : {"not a url", "://x", "mailto:a b", ""}) {
        SCOPED_TRACE(bad);
        auto c = decode<JAVCalendarWrapper>(
            agenda::envelope(agenda::CalendarRecord{.uuid = "C", .publishedURL = bad}));
        EXPECT_FALSE(c->attributes()->publishedURL);
    }
    auto noAttributes = decode<JAVCalendarWrapper>(
        agenda::envelope(agenda::CalendarRecord{.uuid = "C", .withAttributes = false}));
    EXPECT_FALSE(noAttributes->attributes());
}

TEST_F(JAVProtobufSerializerTest, AFullICSRecordAndItsMetadata) {
    agenda::ItemMetadata m{.key = "EV-1", .entityType = 2, .selfAttendeeEmail = "me@example.org",
                           .selfAttendeeUUID = "mailto:me@example.org", .externalID = "x-1"};
    // Each flag's index is its bit position: 0 and 5 are true, giving 1 + 32 = 33, or 0x21. Flag 2
    // is written as false and must not add its 4.
    m.flags[0] = true;
    m.flags[2] = false;
    m.flags[5] = true;
    auto record = eventRecord({m, {.key = "EV-1/RID=86400", .invitationStatus = 3}});
    record.oldCalendarIdentifier = "CAL-0";
    record.oldIdentifier = "OLD-1";
    record.nuevoIdentifier = "EV-1";
    record.taskCompletionDate = 5000;
    auto w = decode<JAVICSWrapper>(agenda::envelope(record));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->syncId(), "EV-1");
    EXPECT_EQ(w->calendarIdentifier->identifier(), "CAL-1");
    EXPECT_EQ(w->calendarItemCount, 1);
    auto ics = w->ICSData();
    ASSERT_TRUE(ics);
    EXPECT_EQ(std::string(ics->begin(), ics->end()), *record.ics);
    // The wrapper stores the text compressed, and ICSData() gives it back inflated. Code that
    // needs readable text must not use zICSData().
    EXPECT_NE(w->zICSData(), w->ICSData()) << "kept deflated";
    EXPECT_EQ(w->oldCalendarIdentifier, "CAL-0");
    EXPECT_EQ(w->oldIdentifier, "OLD-1");
    EXPECT_EQ(w->nuevoIdentifier, "EV-1");
    EXPECT_TRUE(w->isTaskCompleted());
    EXPECT_EQ(w->taskCompletionDate, 5000);
    ASSERT_EQ(w->properties().size(), 2u);
    // The metadata key serves twice, as the key of the map and as the identifier inside the entry.
    EXPECT_EQ(w->properties().at("EV-1")->identifier, "EV-1");
    EXPECT_EQ(w->selfAttendeeEmailForIdentifier("EV-1"), "me@example.org");
    EXPECT_EQ(w->externalIDForIdentifier("EV-1"), "x-1");
    EXPECT_EQ(w->calInvitationChangedPropertyFlagsForIdentifier("EV-1"), 0x21u)
        << "a flag present and false is the same as one absent";
    EXPECT_EQ(w->invitationStatusForIdentifier("EV-1"), 0u) << "absent: 0";
    EXPECT_EQ(w->invitationStatusForIdentifier("EV-1/RID=86400"), 3u);
}

// The same model is sent twice, first without ICS data and then with it. The presence of that data
// alone decides which fields go out.
TEST_F(JAVProtobufSerializerTest, AModelWithoutICSSendsOnlyEntityTypesAndAttendeeStatuses) {
    JAVICSWrapper w;
    w.setSyncId("EV-1");
    w.calendarIdentifier = JAVCalendarID::initWithIdentifier("CAL-1", false);
    w.calendarItemCount = 1;
    w.oldCalendarIdentifier = "CAL-0";
    w.oldIdentifier = "OLD";
    w.nuevoIdentifier = "EV-1";
    // The calls below name the same item and fill this one entry, which is why a single metadata
    // value is expected on the wire.
    w.propertiesForCalendarItemIdentifier("EV-1").entityType = 2;
    w.setAttendeeStatus(-1, "EV-1");
    w.setSelfAttendeeEmail("me@example.org", "EV-1");
    w.setInvitationStatus(2, "EV-1");
    auto pb = envelopeOf(w)->iCSWrapper();
    ASSERT_TRUE(pb);
    // All three identifiers were set above, but without ICS data they are left out. The same goes
    // for the attendee's email and the invitation status further down.
    EXPECT_FALSE(pb->hasICSData() || pb->hasOldCalendarIdentifier() || pb->hasOldIdentifier() ||
                 pb->hasNuevoIdentifier());
    ASSERT_EQ(pb->metadataValuesCount(), 1u);
    auto m = pb->metadataValuesAtIndex(0);
    EXPECT_EQ(m->entityType(), 2u);
    // The status -1 is sign-extended to 64 bits on the wire, as the sharing response of a calendar
    // is.
    EXPECT_EQ(m->attendeeStatus(), UINT64_MAX);
    EXPECT_FALSE(m->hasSelfAttendeeEmail() || m->hasInvitationStatus() ||
                 m->hasInvitationChangedPropertyFlagDate());

    // With ICS data the choice turns round: the old identifier and the invitation status are now
    // sent, while the attendee status, still set in the model, is not.
    w.setICSData(platform::Data{'B', 'E', 'G', 'I', 'N'});
    auto full = envelopeOf(w)->iCSWrapper();
    EXPECT_EQ(full->iCSData(), (platform::Data{'B', 'E', 'G', 'I', 'N'})) << "plain on the wire";
    EXPECT_EQ(full->oldIdentifier(), "OLD");
    auto fm = full->metadataValuesAtIndex(0);
    EXPECT_FALSE(fm->hasAttendeeStatus());
    EXPECT_EQ(fm->invitationStatus(), 2u);
    EXPECT_TRUE(fm->hasInvitationChangedPropertyFlagAttendeeStatus());
    // The email was missing from the short form, so getting it back here shows that the full form
    // carries it.
    auto back = decode<JAVICSWrapper>(serializer_.dataFromChange(w));
    EXPECT_EQ(back->selfAttendeeEmailForIdentifier("EV-1"), "me@example.org");
}

TEST_F(JAVProtobufSerializerTest, KeysAndValuesPairUpToTheShorterList) {
    auto record = eventRecord({{.key = "EV-1", .entityType = 2}});
    // Adds two keys without values. Three keys meet one value, so only EV-1 is paired, the other
    // two are dropped, and the mismatch is logged as an error with both counts.
    record.unpairedKeys = {"EV-2", "EV-3"};
    auto w = decode<JAVICSWrapper>(agenda::envelope(record));
    ASSERT_TRUE(w);
    ASSERT_EQ(w->properties().size(), 1u);
    EXPECT_EQ(w->properties().begin()->first, "EV-1");
    EXPECT_EQ(log_.countAtLevel("has 3 metadata keys and 1 values", platform::log::kLevelError), 1u);

    // The opposite case: two values and no key. The shorter list is empty, so nothing is paired,
    // yet the record itself still decodes.
    auto moreValues = agenda::icsRecord(eventRecord({}))
                          .message(5, agenda::Message().varint(3, 2))
                          .message(5, agenda::Message().varint(3, 3));
    auto v = decode<JAVICSWrapper>(agenda::envelope(agenda::kEnvelopeICS, moreValues));
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->properties().empty());
}

// A record names its sync ID; one without gets a random one, the refusal of none logged once.
TEST_F(JAVProtobufSerializerTest, ARecordWithoutASyncIDGetsARandomOne) {
    auto named = decode<JAVICSWrapper>(agenda::envelope(eventRecord({})));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->syncId(), "EV-1");
    EXPECT_EQ(log_.count("Attempt to set a nil sync id politely ignored."), 0u);
    auto record = eventRecord({});
    record.syncID.reset();
    // The same record is decoded twice on purpose. The two IDs must differ, which rules out one
    // derived from the record's content, and a later decode can't be matched to an earlier one by
    // sync ID.
    auto first = decode<JAVICSWrapper>(agenda::envelope(record));
    auto second = decode<JAVICSWrapper>(agenda::envelope(record));
    ASSERT_TRUE(first && second);
    // 36 characters is the length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(first->syncId().size(), 36u) << first->syncId();
    EXPECT_NE(first->syncId(), second->syncId());
    // One error for each of the two decodes. The named record before them added none.
    EXPECT_EQ(log_.countAtLevel("Attempt to set a nil sync id politely ignored.",
                                platform::log::kLevelError),
              2u);
}

TEST_F(JAVProtobufSerializerTest, DeletionRecords) {
    auto d = decode<JAVDeletionWrapper>(agenda::envelope(
        agenda::DeletionRecord{.syncId = "EV-1", .type = 4, .calendarIdentifier = "CAL-1"}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->identifier, "EV-1");
    EXPECT_EQ(d->type, JAVDeletionWrapper::Event);
    EXPECT_EQ(d->calendarIdentifier, "CAL-1");
    auto pb = envelopeOf(*d)->deletionWrapper();
    EXPECT_EQ(pb->syncId(), "EV-1");
    // The type number survives both ways: 4 is read as Event, and Event is written as 4.
    EXPECT_EQ(pb->type(), 4u);

    // With only a sync ID, the type falls back to None and the calendar identifier stays unset.
    // Encoding it again leaves the identifier out and doesn't send an empty one.
    auto bare = decode<JAVDeletionWrapper>(agenda::envelope(agenda::DeletionRecord{.syncId = "S"}));
    EXPECT_EQ(bare->type, JAVDeletionWrapper::None);
    EXPECT_FALSE(bare->calendarIdentifier);
    EXPECT_FALSE(envelopeOf(*bare)->deletionWrapper()->hasCalendarIdentifier());
}

} // namespace
} // namespace storetest
