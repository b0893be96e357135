/*
 * Covers the write and read rules of the envelope message and some of the records it carries.
 * Write tests compare data() with exact bytes; read tests pass byte lists through readOrFail,
 * which returns both the success flag and whatever the message held when reading stopped. The
 * failure cases show that a message can be partly filled after a failed read, so callers must look
 * at the result of readFrom and not at the has-bits alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "calendarsync/protobuf/JAVPBProtoBuffMessage.h"

namespace calendarsync {
namespace {

using Bytes = std::vector<uint8_t>;

// Reports through ok instead of failing the test, and returns the message even after a failed read
// so that its partial state can be checked.
template <class M> static M readOrFail(const Bytes& bytes, bool& ok) {
    M message;
    platform::protobuf::PBDataReader reader(bytes);
    ok = message.readFrom(reader);
    return message;
}

TEST(JAVPBEnvelopeWrite, OnlyPacketNumberIsFixed32Field20) {
    JAVPBProtoBuffMessage envelope;
    envelope.setPacketNumber(0x04030201);
    // 0xA5 0x01 is 165: field 20 (165 >> 3) with wire type 5, a 32-bit value. The four value bytes
    // follow with the lowest first.
    EXPECT_EQ(envelope.data(), (Bytes{0xA5, 0x01, 0x01, 0x02, 0x03, 0x04}));
}

TEST(JAVPBEnvelopeWrite, RecordFieldFirstPacketNumberLast) {
    for (bool storeFirst : {false, true}) {
        JAVPBProtoBuffMessage envelope;
        auto store = std::make_shared<JAVPBStoreWrapper>();
        if (storeFirst)
            envelope.setStoreWrapper(store);
        envelope.setPacketNumber(7);
        if (!storeFirst)
            envelope.setStoreWrapper(store);
        // The empty store wrapper is still written, as field 1 with length 0, and it comes first
        // whichever setter ran first.
        EXPECT_EQ(envelope.data(), (Bytes{0x0A, 0x00, 0xA5, 0x01, 0x07, 0x00, 0x00, 0x00}))
            << "store set first: " << storeFirst;
    }
}

TEST(JAVPBEnvelopeRead, EmptyBufferReadsNothing) {
    bool ok = false;
    auto envelope = readOrFail<JAVPBProtoBuffMessage>({}, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(envelope.isEqual(JAVPBProtoBuffMessage()));
    EXPECT_FALSE(envelope.hasPacketNumber());
}

TEST(JAVPBEnvelopeRead, UnusedFieldSkippedRecordRead) {
    // Field 7 as a varint, field 7 as a length-delimited value, then field 4 holding syncId "a".
    bool ok = false;
    // 0x38 and 0x3A are both keys of field 7, with wire types 0 and 2. The first value is a
    // two-byte varint, the second has length 2, and 0x22 then opens field 4.
    auto envelope = readOrFail<JAVPBProtoBuffMessage>(
        {0x38, 0x96, 0x01, 0x3A, 0x02, 0x01, 0x02, 0x22, 0x03, 0x0A, 0x01, 'a'}, ok);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(envelope.hasDeletionWrapper());
    EXPECT_EQ(envelope.deletionWrapper()->syncId(), "a");
    EXPECT_EQ(envelope.dictionaryRepresentation().size(), 1u);
}

TEST(JAVPBEnvelopeRead, ShortPacketNumberFailsWithHasBitAndZero) {
    bool ok = true;
    auto envelope = readOrFail<JAVPBProtoBuffMessage>({0xA5, 0x01, 0x01, 0x02, 0x03}, ok);
    EXPECT_FALSE(ok);
    // Three of the four value bytes are there. The has-bit is set all the same, and the value is 0
    // rather than a number built from the bytes that were read.
    EXPECT_TRUE(envelope.hasPacketNumber());
    EXPECT_EQ(envelope.packetNumber(), 0u);
}

TEST(JAVPBEnvelopeRead, EndGroupKeyStopsWithoutError) {
    bool ok = false;
    // 0x0C is field 1 with wire type 4, an end-group key. Reading stops there and counts as
    // success, so the store wrapper in the last two bytes is not read.
    auto envelope = readOrFail<JAVPBProtoBuffMessage>(
        {0xA5, 0x01, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x0A, 0x00}, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(envelope.packetNumber(), 1u);
    EXPECT_FALSE(envelope.hasStoreWrapper());
}

TEST(JAVPBEnvelopeRead, KnownNumberWithWrongWireTypeDecodedByItsType) {
    // packetNumber keyed as a varint (wire type 0) still takes four little-endian bytes.
    bool ok = false;
    // The field number alone picks the decoder, so the unexpected wire type is not reported as an
    // error.
    auto envelope = readOrFail<JAVPBProtoBuffMessage>({0xA0, 0x01, 0x05, 0x00, 0x00, 0x00}, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(envelope.packetNumber(), 5u);
}

TEST(JAVPBEnvelopeRead, FailedNestedReadKeepsPartialMessage) {
    // deletionWrapper claims 5 bytes but only 2 follow.
    bool ok = true;
    auto envelope = readOrFail<JAVPBProtoBuffMessage>({0x22, 0x05, 0x10, 0x02}, ok);
    EXPECT_FALSE(ok);
    // The nested message is attached to the envelope although its own read failed.
    EXPECT_TRUE(envelope.hasDeletionWrapper());
}

// The has-bit and the value are expected separately because a failed read can set the first
// without yielding the second.
struct ScalarCase {
    const char* what;
    Bytes bytes;
    bool ok;
    bool has;
    bool value;
};

TEST(JAVPBRecordRead, BoolValues) {
    // Every case starts with 0x10, field 2 as a varint. In the ten-byte form the first byte holds
    // the 1 and the others add only zero bits. In the cut form 0x81 announces another byte that
    // never comes, so the read fails with the has-bit set and the value false.
    const ScalarCase cases[] = {
        {"varint 2 is true", {0x10, 0x02}, true, true, true},
        {"varint 0 is false", {0x10, 0x00}, true, true, false},
        {"ten-byte varint of 1", {0x10, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
         true, true, true},
        {"cut varint", {0x10, 0x81}, false, true, false},
    };
    for (const auto& c : cases) {
        bool ok = false;
        auto id = readOrFail<JAVPBStoreID>(c.bytes, ok);
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(id.hasIsLocalStore(), c.has) << c.what;
        EXPECT_EQ(id.isLocalStore(), c.value) << c.what;
    }
}

TEST(JAVPBRecordRead, LaterStringWinsRepeatedKeepsAll) {
    bool ok = false;
    // Field 6 and field 4 alternate here: a later syncID replaces the earlier one, while the
    // metadata keys are appended in the order they arrive.
    auto ics = readOrFail<JAVPBICSWrapper>(
        {0x32, 0x01, 'a', 0x22, 0x01, 'x', 0x32, 0x01, 'b', 0x22, 0x01, 'y'}, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ics.syncID(), "b");
    ASSERT_EQ(ics.metadataKeysCount(), 2u);
    EXPECT_EQ(ics.metadataKeysAtIndex(0), "x");
    EXPECT_EQ(ics.metadataKeysAtIndex(1), "y");
}

TEST(JAVPBRecordRead, ArbitraryBytesStayInBounds) {
    // Every prefix of a valid envelope reads without a crash; the full one reads back equal.
    JAVPBProtoBuffMessage envelope;
    auto ics = std::make_shared<JAVPBICSWrapper>();
    ics->setICSData(platform::Data{'B', 'E', 'G', 'I', 'N'});
    ics->addMetadataKeys("k");
    ics->addMetadataValues(std::make_shared<JAVPBICSWrapperMetadata>());
    ics->setTaskCompletionDate(1.5);
    envelope.setICSWrapper(ics);
    envelope.setPacketNumber(3);
    const Bytes full = envelope.data();
    for (size_t n = 0; n <= full.size(); ++n) {
        bool ok = false;
        // The copy holds exactly n bytes, so a read past its end would leave the buffer instead of
        // landing on the rest of full.
        auto read = readOrFail<JAVPBProtoBuffMessage>(Bytes(full.begin(), full.begin() + n), ok);
        // Shorter prefixes have no expected result: a cut between two fields is a valid smaller
        // message, while a cut inside one may fail.
        if (n == full.size()) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(read.isEqual(envelope));
        }
    }
}

} // namespace
} // namespace calendarsync
