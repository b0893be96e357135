// The size pass against the bytes written: the counted size must be the length of what writeTo
// writes, and the lengths it puts in front of nested messages must be libprotobuf's.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "GoldenConvert.h"

namespace platform::protobuf::golden {
namespace {

// A leaf of one name: 1 key byte, the length, then the name.
std::shared_ptr<Leaf> leafNamed(size_t length) {
    auto leaf = std::make_shared<Leaf>();
    leaf->name = std::string(length, 'n');
    return leaf;
}

// An envelope whose body holds only the leaf.
Envelope around(std::shared_ptr<Leaf> leaf) {
    Envelope e;
    e.body = std::make_shared<Everything>();
    e.body->leaf = std::move(leaf);
    return e;
}

struct Case {
    const char* name;
    std::function<Envelope()> make;
};

const Case kCases[] = {
    {"empty", [] { return Envelope(); }},
    {"negative int32 in ten bytes",
     [] {
         Envelope e;
         e.body = std::make_shared<Everything>();
         e.body->signedValue = {-1, true};
         return e;
     }},
    {"smallest int32",
     [] {
         Envelope e;
         e.body = std::make_shared<Everything>();
         e.body->signedValue = {std::numeric_limits<int32_t>::min(), true};
         return e;
     }},
    {"varint boundaries",
     [] {
         Envelope e;
         e.body = std::make_shared<Everything>();
         e.body->small = {127, true};
         e.body->large = {128, true};
         e.body->far = {16384, true};
         return e;
     }},
    {"largest uint64 in ten bytes",
     [] {
         Envelope e;
         e.body = std::make_shared<Everything>();
         e.body->large = {std::numeric_limits<uint64_t>::max(), true};
         e.body->far = {std::numeric_limits<uint32_t>::max(), true}; // two-byte key
         return e;
     }},
    {"fixed widths and false",
     [] {
         Envelope e;
         e.body = std::make_shared<Everything>();
         e.body->flag = {false, true};
         e.body->real = {0.0, true};
         e.body->stamp = {0, true};
         e.packet = {0, true};
         return e;
     }},
    {"empty strings, bytes and message",
     [] {
         Envelope e;
         e.body = std::make_shared<Everything>();
         e.body->text = "";
         e.body->blob = platform::Data{};
         e.body->leaf = std::make_shared<Leaf>();
         return e;
     }},
    // A leaf of 127 bytes has a one-byte length inside a body of 129, whose length takes two.
    {"leaf of 127 bytes", [] { return around(leafNamed(125)); }},
    {"leaf of 128 bytes", [] { return around(leafNamed(126)); }},
    {"body of 127 bytes", [] { return around(leafNamed(123)); }},
    {"leaf of 16384 bytes", [] { return around(leafNamed(16384 - 3)); }},
    {"repeated strings, the empty one too",
     [] {
         Envelope e;
         e.note = std::make_shared<Leaf>();
         e.note->tags = std::vector<std::string>{"", "a", std::string(128, 't')};
         return e;
     }},
    {"present but empty lists write nothing",
     [] {
         Envelope e;
         e.body = std::make_shared<Everything>();
         e.body->names.emplace();
         e.body->leaves.emplace();
         return e;
     }},
    {"siblings and depths of different sizes",
     [] {
         // The lengths are taken back in the order they were counted; a mix-up shows here.
         Envelope e = around(leafNamed(3));
         e.body->leaves = std::vector<std::shared_ptr<Leaf>>{
             leafNamed(200), std::make_shared<Leaf>(), leafNamed(125), leafNamed(1)};
         e.body->names = std::vector<std::string>{"x"};
         e.note = leafNamed(130);
         e.packet = {7, true};
         return e;
     }},
};

TEST(PBEncodedSizeTest, CountedSizeIsWhatIsWrittenAndLengthsAreLibprotobufs) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Envelope envelope = c.make();
        const platform::Data written = envelope.data();
        const pbgolden::Envelope theirs = toTheirs(envelope);
        EXPECT_EQ(envelope.encodedSize(), written.size());
        EXPECT_EQ(envelope.encodedSize(), theirs.ByteSizeLong());
        EXPECT_EQ(asString(written), theirs.SerializeAsString());
        if (envelope.body) {
            EXPECT_EQ(envelope.body->encodedSize(), toTheirs(*envelope.body).ByteSizeLong());
        }
    }
}

// A submessage written on its own, with no size pass before it, counts its own length, and a
// writer that writes several messages keeps no lengths of the one before.
TEST(PBEncodedSizeTest, WritingWithoutASizePassGivesTheSameBytes) {
    const Envelope envelope = kCases[std::size(kCases) - 1].make();
    const platform::Data whole = envelope.data();

    PBDataWriter direct;
    PBDataWriterWriteSubmessage(direct, *envelope.body, 1);
    PBDataWriterWriteSubmessage(direct, *envelope.note, 2);
    PBDataWriterWriteFixed32Field(direct, envelope.packet.value, 20);
    EXPECT_EQ(toHex(direct.data()), toHex(whole));

    PBDataWriter twice;
    PBDataWriterWriteBOOLField(twice, true, 5);
    envelope.writeTo(twice);
    envelope.writeTo(twice);
    platform::Data expected = {0x28, 0x01};
    expected.insert(expected.end(), whole.begin(), whole.end());
    expected.insert(expected.end(), whole.begin(), whole.end());
    EXPECT_EQ(toHex(twice.data()), toHex(expected));
}

} // namespace
} // namespace platform::protobuf::golden
