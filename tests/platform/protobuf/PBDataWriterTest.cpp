/*
 * Checks the writer at two levels: single field calls against bytes written out in hex, and whole
 * messages with a nested one against the output of the protobuf library. The first pins down keys
 * and value forms, the second the length prefix of a submessage.
 */
#include "platform/protobuf/PBDataWriter.h"

#include <gtest/gtest.h>

#include "GoldenConvert.h"

namespace platform::protobuf {
namespace {

using golden::toHex;

TEST(PBDataWriterTest, WriteFieldFamily) {
    struct Case {
        const char* name;
        std::function<void(PBDataWriter&)> write;
        const char* hex;
    };
    const uint8_t blob[] = {0xde, 0xad};
    // A negative int32 is widened to 64 bits and so takes ten varint bytes. A false is written out
    // as 00, not left out. Field 536870911 gives the five-byte key f8 ff ff ff 0f.
    const Case cases[] = {
        {"bool", [](PBDataWriter& w) { PBDataWriterWriteBOOLField(w, true, 1); }, "08 01"},
        {"uint32", [](PBDataWriter& w) { PBDataWriterWriteUint32Field(w, 300, 2); }, "10 ac 02"},
        {"int32 negative", [](PBDataWriter& w) { PBDataWriterWriteInt32Field(w, -2, 3); },
         "18 fe ff ff ff ff ff ff ff ff 01"},
        {"uint64", [](PBDataWriter& w) { PBDataWriterWriteUint64Field(w, 1ull << 35, 4); },
         "20 80 80 80 80 80 01"},
        {"double", [](PBDataWriter& w) { PBDataWriterWriteDoubleField(w, -2.0, 5); },
         "29 00 00 00 00 00 00 00 c0"},
        {"fixed32", [](PBDataWriter& w) { PBDataWriterWriteFixed32Field(w, 1, 20); },
         "a5 01 01 00 00 00"},
        {"string", [](PBDataWriter& w) { PBDataWriterWriteStringField(w, "ok", 6); },
         "32 02 6f 6b"},
        {"data", [&](PBDataWriter& w) { PBDataWriterWriteDataField(w, blob, 7); }, "3a 02 de ad"},
        {"large field number",
         [](PBDataWriter& w) { PBDataWriterWriteBOOLField(w, false, 536870911); },
         "f8 ff ff ff 0f 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PBDataWriter writer;
        c.write(writer);
        EXPECT_EQ(toHex(writer.data()), c.hex);
    }
}

TEST(PBDataWriterTest, SubmessageLengthsAcrossVarintBoundaries) {
    // The name's length and the submessage's length grow a byte at different sizes. With 126
    // letters the name's length still takes one byte, but the leaf is 1 + 1 + 126 = 128 bytes,
    // whose length takes two.
    for (size_t size : {size_t(0), size_t(126), size_t(127), size_t(128), size_t(16383),
                        size_t(16384), size_t(2097152)}) {
        SCOPED_TRACE(size);
        golden::Leaf leaf;
        leaf.name = std::string(size, 'n'); // 1 key byte + length + bytes
        golden::Envelope envelope;
        envelope.note = std::make_shared<golden::Leaf>(leaf);
        // Comes after the nested message in the output, so it would be out of place if the length
        // before it took the wrong number of bytes.
        envelope.packet = {1, true};
        EXPECT_EQ(golden::asString(envelope.data()), golden::toTheirs(envelope).SerializeAsString());
    }
}

} // namespace
} // namespace platform::protobuf
