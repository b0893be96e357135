/*
 * Round-trips the calendar sync messages through bytes built from their own field tables, then
 * checks by hand what a table cannot express. writeRow encodes one row, rowsBytes joins a range of
 * rows and readBytes parses the result, so a typed test needs nothing but a class's fieldTable().
 * The later tests set fields directly to pin down shared against deep copies, merging, presence,
 * dictionary entries, descriptions and exact hash values. fnv and hashDouble compute the expected
 * hashes independently of the messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calendarsync/protobuf/JAVPBProtoBuffMessage.h"

namespace calendarsync {
namespace {

using platform::protobuf::PBDataReader;
using platform::protobuf::PBDataWriter;
using platform::protobuf::PBField;
using platform::protobuf::PBFieldType;
using Bytes = std::vector<uint8_t>;

// The bytes of one row with a value distinct per field number; nested messages are empty and
// repeated fields hold two elements.
static void writeRow(PBDataWriter& w, const PBField& f) {
    const uint32_t n = f.number;
    const std::string text = "v" + std::to_string(n);
    switch (f.type) {
    // The second argument of writeKey is the protobuf wire type: 0 varint, 1 eight bytes, 2
    // length-delimited, 5 four bytes. It must agree with the write that follows, or the reader
    // would lose its place in the bytes.
    case PBFieldType::Bool: w.writeKey(n, 0); w.writeVarint(1); break;
    case PBFieldType::Uint32:
    case PBFieldType::Int32:
    case PBFieldType::Uint64:
    // Field 5 gets 105, a single varint byte; from field 28 on the value reaches 128 and takes two
    // bytes.
    case PBFieldType::Int64: w.writeKey(n, 0); w.writeVarint(100 + n); break;
    // The constant is the bit pattern of 2.0, so adding n gives a distinct, finite number just
    // above 2.0 that compares equal to itself.
    case PBFieldType::Double: w.writeKey(n, 1); w.writeFixed64(0x4000000000000000ull + n); break;
    case PBFieldType::Fixed32:
    // A float row gets n as its raw bits, a tiny nonzero number and not a NaN, so equality still
    // works after the round trip.
    case PBFieldType::Float: w.writeKey(n, 5); w.writeFixed32(n); break;
    case PBFieldType::String:
    case PBFieldType::Bytes:
        w.writeKey(n, 2);
        w.writeLengthDelimited(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        break;
    case PBFieldType::Message: w.writeKey(n, 2); w.writeVarint(0); break;
    case PBFieldType::RepeatedString:
    case PBFieldType::RepeatedMessage:
        for (int i = 0; i < 2; ++i) {
            // Each element carries its own key, since strings and messages cannot be packed under
            // one.
            w.writeKey(n, 2);
            if (f.type == PBFieldType::RepeatedMessage)
                w.writeVarint(0);
            else
                w.writeLengthDelimited(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        }
        break;
    }
}

// The range is half open and counts table positions, not field numbers; an end past the table is
// cut to its size.
template <class M> static Bytes rowsBytes(size_t from, size_t to) {
    PBDataWriter w;
    const auto table = M::fieldTable();
    for (size_t i = from; i < to && i < table.size(); ++i)
        writeRow(w, table[i]);
    return w.takeData();
}

template <class M> static M readBytes(const Bytes& bytes) {
    M m;
    PBDataReader reader(bytes);
    // EXPECT and not ASSERT, because an ASSERT can return only from a void function. After a
    // failed read the caller still gets whatever was parsed.
    EXPECT_TRUE(m.readFrom(reader));
    return m;
}

template <class M> class JAVPBEveryClass : public ::testing::Test {};
using AllClasses =
    ::testing::Types<JAVPBProtoBuffMessage, JAVPBStoreWrapper, JAVPBStoreID, JAVPBCalendarWrapper,
                     JAVPBCalendarIdentifier, JAVPBICSWrapper, JAVPBICSWrapperMetadata,
                     JAVPBDeletionWrapper, JAVPBStoreAttributes, JAVPBCalendarAttributes,
                     JAVPBSetReminderComplete, JAVPBSetParticipantStatus, JAVPBSetAlarmSnooze,
                     JAVPBDeleteEvent>;
TYPED_TEST_SUITE(JAVPBEveryClass, AllClasses);

TYPED_TEST(JAVPBEveryClass, EveryFieldWritesBackAsReadAndReadsEqual) {
    const auto table = TypeParam::fieldTable();
    const Bytes bytes = rowsBytes<TypeParam>(0, table.size());
    const auto m = readBytes<TypeParam>(bytes);
    // Comparing whole buffers also fixes the order: data() has to write the fields in table order.
    EXPECT_EQ(m.data(), bytes);
    EXPECT_EQ(m.dictionaryRepresentation().size(), table.size());
    for (const auto& f : table)
        EXPECT_EQ(m.dictionaryRepresentation().count(f.name), 1u) << f.name;
    const auto again = readBytes<TypeParam>(m.data());
    // Equality alone would not show that equal messages also hash alike, so both are checked on a
    // second parse.
    EXPECT_TRUE(again.isEqual(m));
    EXPECT_EQ(again.hash(), m.hash());
}

TYPED_TEST(JAVPBEveryClass, CopyToKeepsTargetsAbsentFields) {
    const size_t n = TypeParam::fieldTable().size();
    // Source gets every row but the last and target just the last, so the two share no field and
    // their union is the full message. This needs a table of at least one row.
    const auto source = readBytes<TypeParam>(rowsBytes<TypeParam>(0, n - 1));
    auto target = readBytes<TypeParam>(rowsBytes<TypeParam>(n - 1, n));
    source.copyTo(target);
    EXPECT_TRUE(target.isEqual(readBytes<TypeParam>(rowsBytes<TypeParam>(0, n))));
}

TYPED_TEST(JAVPBEveryClass, CopyWithZoneIsEqualAndMergeTakesPresentFields) {
    const size_t n = TypeParam::fieldTable().size();
    const auto full = readBytes<TypeParam>(rowsBytes<TypeParam>(0, n));
    EXPECT_TRUE(full.copy()->isEqual(full));
    // When the last row is repeated, its two elements are already here and the merge brings none
    // for it, so the count stays at two.
    auto merged = readBytes<TypeParam>(rowsBytes<TypeParam>(n - 1, n));
    merged.mergeFrom(readBytes<TypeParam>(rowsBytes<TypeParam>(0, n - 1)));
    if (TypeParam::fieldTable()[n - 1].type != PBFieldType::Message) {
        EXPECT_TRUE(merged.isEqual(full));
    }
    const std::string description = full.description();
    EXPECT_NE(description.find("> "), std::string::npos);
}

TEST(JAVPBCopy, CopyToSharesCopyWithZoneCopiesDeeply) {
    JAVPBICSWrapper ics;
    ics.setCalendarIdentifier(std::make_shared<JAVPBCalendarIdentifier>());
    ics.calendarIdentifier()->setIdentifier("cal");
    ics.addMetadataValues(std::make_shared<JAVPBICSWrapperMetadata>());

    JAVPBICSWrapper shared;
    ics.copyTo(shared);
    // Comparing shared pointers compares addresses: copyTo hands over the same nested objects.
    EXPECT_EQ(shared.calendarIdentifier(), ics.calendarIdentifier());
    EXPECT_EQ(shared.metadataValuesAtIndex(0), ics.metadataValuesAtIndex(0));

    const auto deep = ics.copy();
    EXPECT_NE(deep->calendarIdentifier(), ics.calendarIdentifier());
    EXPECT_NE(deep->metadataValuesAtIndex(0), ics.metadataValuesAtIndex(0));
    EXPECT_TRUE(deep->isEqual(ics));
    // The change goes through the original's nested object. A copy that still shared it would now
    // read "changed".
    ics.calendarIdentifier()->setIdentifier("changed");
    EXPECT_EQ(deep->calendarIdentifier()->identifier(), "cal");
}

TEST(JAVPBMerge, NestedMergeAndRepeatedAppend) {
    JAVPBCalendarWrapper into;
    into.setAttributes(std::make_shared<JAVPBCalendarAttributes>());
    into.attributes()->setTitle("Home");
    JAVPBCalendarWrapper from;
    from.setAttributes(std::make_shared<JAVPBCalendarAttributes>());
    from.attributes()->setDisplayOrder(4);
    // False is set on purpose: the merge has to go by presence, not by the value being nonzero.
    from.setIsDefaultEventCalendar(false);
    into.mergeFrom(from);
    EXPECT_EQ(into.attributes()->title(), "Home");
    EXPECT_EQ(into.attributes()->displayOrder(), 4);
    EXPECT_TRUE(into.hasIsDefaultEventCalendar());

    JAVPBICSWrapper a, b;
    a.addMetadataKeys("1");
    b.addMetadataKeys("2");
    b.addMetadataKeys("3");
    a.mergeFrom(b);
    // One key of its own and two appended make three, with "3" last.
    ASSERT_EQ(a.metadataKeysCount(), 3u);
    EXPECT_EQ(a.metadataKeysAtIndex(2), "3");

    // Repeated messages are appended too, after this message's own.
    auto mine = std::make_shared<JAVPBICSWrapperMetadata>();
    mine->setEntityType(2);
    auto theirs = std::make_shared<JAVPBICSWrapperMetadata>();
    theirs->setEntityType(3);
    a.addMetadataValues(mine);
    b.addMetadataValues(theirs);
    // This second merge also appends b's two keys again; only the metadata values are checked from
    // here on.
    a.mergeFrom(b);
    ASSERT_EQ(a.metadataValuesCount(), 2u);
    EXPECT_EQ(a.metadataValuesAtIndex(0)->entityType(), 2u);
    EXPECT_EQ(a.metadataValuesAtIndex(1)->entityType(), 3u);
}

TEST(JAVPBDictionary, NamesAndRepeatedEntries) {
    JAVPBProtoBuffMessage envelope;
    auto ics = std::make_shared<JAVPBICSWrapper>();
    ics->setICSData(platform::Data{1});
    ics->addMetadataKeys("k");
    ics->addMetadataValues(std::make_shared<JAVPBICSWrapperMetadata>());
    // Adding and then clearing leaves a list that exists but is empty, unlike one that was never
    // created.
    ics->clearMetadataValues();
    envelope.setICSWrapper(ics);
    JAVPBCalendarAttributes attributes;
    attributes.setUUID("u");

    const auto dictionary = envelope.dictionaryRepresentation();
    ASSERT_EQ(dictionary.count("ICSWrapper"), 1u);
    const auto& inner = ics->dictionaryRepresentation();
    EXPECT_EQ(inner.count("ICSData"), 1u);
    EXPECT_EQ(inner.count("metadataKeys"), 1u);
    EXPECT_EQ(inner.count("metadataValues"), 0u); // an empty message list has no entry
    EXPECT_EQ(attributes.dictionaryRepresentation().count("UUID"), 1u);
    EXPECT_TRUE(envelope.hasICSWrapper());
    // The getter returns the very pointer that was set, not a copy.
    EXPECT_EQ(envelope.iCSWrapper(), ics);
    EXPECT_TRUE(ics->hasICSData());
    EXPECT_EQ(ics->iCSData(), (platform::Data{1}));
    EXPECT_EQ(attributes.uUID(), "u");
    EXPECT_TRUE(attributes.hasUUID());
}

TEST(JAVPBDescription, TheObjectThenItsDictionary) {
    JAVPBDeletionWrapper deletion;
    deletion.setSyncId("ev-1");
    deletion.setType(4);
    const std::string description = deletion.description();
    const size_t split = description.find("> ");
    // The object part holds an address that differs between runs, so it is checked by shape, while
    // the rest is compared exactly. The split keeps the ">" in the first part and drops the space.
    ASSERT_NE(split, std::string::npos);
    const std::string object = description.substr(0, split + 1);
    EXPECT_EQ(object.front(), '<');
    EXPECT_NE(object.find("JAVPBDeletionWrapper: 0x"), std::string::npos) << object;
    EXPECT_EQ(description.substr(split + 2),
              platform::Value(deletion.dictionaryRepresentation()).description());
}

// FNV-1a, the hash of a string or bytes field.
static uint32_t fnv(const std::string& s) {
    uint32_t h = 2166136261u;
    // Unsigned, so that a byte above 127 is not sign-extended before the XOR.
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

// The magnitude is rounded to the nearest whole number and multiplied, then the scaled remainder
// is added, all modulo 2^32. For -7.25 the whole part is 7 and the remainder 0.25, which adds
// 1073741823. For 2.5 the whole part is 3 and the remainder -0.5, which counts as 0.
static uint32_t hashDouble(double v) {
    // Converting a negative double to unsigned is undefined in C++, so negative remainders become
    // 0 first.
    auto u = [](double x) { return x < 0 ? 0u : uint32_t(x); };
    const double a = std::fabs(v);
    const double r = std::floor(a + 0.5);
    // fmod brings large values into the range of uint32_t before the cast: 1e12 becomes
    // 3567587560.
    return u(std::fmod(r, 4294967295.0)) * 2654435761u + u((a - r) * 4294967295.0);
}

TEST(JAVPBEquality, UnsetScalarsAndLists) {
    // isLocalStore's stored value differs while unset: still equal.
    JAVPBStoreID a, b, unset;
    a.setIsLocalStore(true);
    a.setHasIsLocalStore(false);
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a.hash(), b.hash());

    JAVPBStoreID setFalse;
    // A field set to false is present, so it differs from one that was not set.
    setFalse.setIsLocalStore(false);
    EXPECT_FALSE(setFalse.isEqual(unset));

    JAVPBICSWrapper nullList, emptyList;
    emptyList.addMetadataKeys("x");
    emptyList.clearMetadataKeys();
    // Having a list at all counts in equality, even when it holds nothing.
    EXPECT_FALSE(nullList.isEqual(emptyList));
    EXPECT_FALSE(JAVPBStoreWrapper().isEqual(JAVPBStoreID()));
}

TEST(JAVPBHash, MatchesTheFormula) {
    JAVPBDeletionWrapper deletion;
    deletion.setSyncId("abc");
    deletion.setType(4);
    // The field hashes are XORed together; an integer contributes its value times 2654435761,
    // modulo 2^32.
    EXPECT_EQ(deletion.hash(), fnv("abc") ^ (4u * 2654435761u));

    JAVPBICSWrapperMetadata metadata;
    metadata.setInvitationStatus(0x100000003ull); // cut to 32 bits
    metadata.setEntityType(2);
    EXPECT_EQ(metadata.hash(), (3u * 2654435761u) ^ (2u * 2654435761u));

    JAVPBCalendarAttributes attributes;
    attributes.setDisplayOrder(-1);
    // -1 enters the product as 0xFFFFFFFF, so the result is 1640531535.
    EXPECT_EQ(attributes.hash(), 0xFFFFFFFFu * 2654435761u);

    const double amounts[] = {0.0, 300.0, 2.5, -7.25, 1e12};
    for (double amount : amounts) {
        JAVPBSetAlarmSnooze snooze;
        snooze.setSnoozeAmount(amount);
        EXPECT_EQ(snooze.hash(), hashDouble(amount)) << amount;
    }

    JAVPBStoreWrapper wrapper;
    wrapper.setAttributes(std::make_shared<JAVPBStoreAttributes>());
    wrapper.attributes()->setName("n");
    wrapper.attributes()->setIsLocalStore(true);
    // A set true counts as 1. The wrapper adds nothing of its own, so its hash equals that of the
    // nested attributes.
    EXPECT_EQ(wrapper.hash(), fnv("n") ^ 2654435761u);
}

} // namespace
} // namespace calendarsync
