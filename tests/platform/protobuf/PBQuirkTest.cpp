// Where our reader deliberately differs from libprotobuf's generated parser: one row per
// behaviour, each showing what we read and what libprotobuf does with the same bytes.
#include <gtest/gtest.h>

#include <functional>

#include "GoldenConvert.h"

namespace platform::protobuf::golden {
namespace {

// The flags are the expected results of the two reads. ours runs after a failed read as well, to
// check what was kept; a null theirs means that only libprotobuf's result is checked.
struct Quirk {
    const char* name;
    const char* hex;
    bool oursReads;
    std::function<void(const Everything&)> ours;
    bool theirsReads;
    std::function<void(const pbgolden::Everything&)> theirs;
};

const Quirk kQuirks[] = {
    {"declared type over wire type: uint32 field 2 under a length-delimited key", "12 00", true,
     [](const Everything& e) {
         // 12 is field 2 with wire type 2. We read the 00 as the number's varint, while
         // libprotobuf takes it as the length of an unknown field and leaves small unset.
         EXPECT_TRUE(e.small.has);
         EXPECT_EQ(e.small.value, 0u);
     },
     true, [](const pbgolden::Everything& t) { EXPECT_FALSE(t.has_small()); }},
    {"declared type over wire type: string field 6 under a varint key", "30 02 68 69", true,
     [](const Everything& e) { EXPECT_EQ(e.text, "hi"); }, true,
     [](const pbgolden::Everything& t) { EXPECT_FALSE(t.has_text()); }},
    {"has-flag before the value: fixed32 with three bytes left", "a5 01 01 02 03", false,
     [](const Everything& e) {
         // Presence is set before the four bytes are asked for. With three left the read fails,
         // and the field stays present with value 0.
         EXPECT_TRUE(e.stamp.has);
         EXPECT_EQ(e.stamp.value, 0u);
     },
     false, nullptr},
    {"has-flag before the value: varint cut short", "10 80", false,
     [](const Everything& e) {
         EXPECT_TRUE(e.small.has);
         EXPECT_EQ(e.small.value, 0u);
     },
     false, nullptr},
    {"end-group ends the read with success", "10 05 0c 18 07", true,
     [](const Everything& e) {
         // 0c is an end-group key for field 1. Reading stops there, so 18 07, which would set
         // signedValue, is never reached.
         EXPECT_EQ(e.small.value, 5u);
         EXPECT_FALSE(e.signedValue.has);
     },
     false, nullptr},
    {"a key over ten bytes is field 0, wire type 0, and is skipped",
     "80 80 80 80 80 80 80 80 80 80 05 10 07", true,
     [](const Everything& e) { EXPECT_EQ(e.small.value, 7u); }, false, nullptr},
    {"a varint over ten bytes reads 0 and ends after ten bytes",
     "10 81 80 80 80 80 80 80 80 80 80 18 07", true,
     [](const Everything& e) {
         // All ten bytes after the key carry the continuation bit. The 1 in the low bits of 81 is
         // thrown away, and the next key is read from the 18 that follows.
         EXPECT_TRUE(e.small.has);
         EXPECT_EQ(e.small.value, 0u);
         EXPECT_EQ(e.signedValue.value, 7);
     },
     false, nullptr},
    {"unknown fields are dropped", "90 03 01 10 05", true,
     [](const Everything& e) { EXPECT_EQ(toHex(e.data()), "10 05"); }, true,
     [](const pbgolden::Everything& t) {
         // 90 03 is 400, field 50 as a varint. libprotobuf keeps it and writes it after the known
         // fields, though it came first in the input.
         EXPECT_EQ(toHex(asData(t.SerializeAsString())), "10 05 90 03 01");
     }},
    {"a repeated singular message replaces the earlier one", "42 03 0a 01 61 42 02 10 02",
     true,
     [](const Everything& e) {
         // The second occurrence starts from a new leaf, so the name from the first is gone.
         // libprotobuf merges the two and has both fields.
         ASSERT_TRUE(e.leaf);
         EXPECT_FALSE(e.leaf->name);
         EXPECT_EQ(e.leaf->count.value, 2u);
     },
     true,
     [](const pbgolden::Everything& t) {
         EXPECT_EQ(t.leaf().name(), "a");
         EXPECT_EQ(t.leaf().count(), 2u);
     }},
    {"a bool varint 2 reads true", "08 02", true,
     [](const Everything& e) {
         EXPECT_TRUE(e.flag.has);
         EXPECT_TRUE(e.flag.value);
     },
     true, [](const pbgolden::Everything& t) { EXPECT_TRUE(t.flag()); }},
    {"a bool whose varint is cut short reads false", "08 ff", false,
     [](const Everything& e) {
         // ff promises another byte that never comes. The flag is already marked present by then,
         // and its value stays false.
         EXPECT_TRUE(e.flag.has);
         EXPECT_FALSE(e.flag.value);
     },
     false, nullptr},
    {"a string field twice keeps the second", "32 01 61 32 01 62", true,
     [](const Everything& e) { EXPECT_EQ(e.text, "b"); }, true,
     [](const pbgolden::Everything& t) { EXPECT_EQ(t.text(), "b"); }},
    {"a repeated string twice keeps both in order", "4a 01 61 4a 01 62", true,
     [](const Everything& e) { EXPECT_EQ(e.names, (std::vector<std::string>{"a", "b"})); },
     true, [](const pbgolden::Everything& t) { EXPECT_EQ(t.names_size(), 2); }},
    {"a string that is not UTF-8 reads as none", "32 01 61 32 01 ff", true,
     [](const Everything& e) { EXPECT_FALSE(e.text); }, true, nullptr},
    {"an unknown length-delimited field before a known one is skipped", "ba 01 02 aa bb 10 09",
     true, [](const Everything& e) { EXPECT_EQ(e.small.value, 9u); }, true,
     [](const pbgolden::Everything& t) { EXPECT_EQ(t.small(), 9u); }},
    {"a repeated string that is not UTF-8 among others is dropped alone",
     "4a 01 61 4a 01 ff 4a 01 62", true,
     [](const Everything& e) { EXPECT_EQ(e.names, (std::vector<std::string>{"a", "b"})); },
     true, [](const pbgolden::Everything& t) { EXPECT_EQ(t.names_size(), 3); }},
    {"repeated strings none of them UTF-8 leave no list", "4a 01 ff 4a 01 fe", true,
     [](const Everything& e) { EXPECT_FALSE(e.names); }, true,
     [](const pbgolden::Everything& t) { EXPECT_EQ(t.names_size(), 2); }},
    {"repeated messages with another field between them keep their order",
     "52 02 10 01 10 05 52 02 10 02 52 02 10 03", true,
     [](const Everything& e) {
         // The 10 05 between the first and second leaf must not start the list afresh; later
         // elements join the one already there.
         ASSERT_TRUE(e.leaves);
         ASSERT_EQ(e.leaves->size(), 3u);
         for (uint32_t i = 0; i < 3; ++i)
             EXPECT_EQ((*e.leaves)[i]->count.value, i + 1);
         EXPECT_EQ(e.small.value, 5u);
     },
     true,
     [](const pbgolden::Everything& t) {
         ASSERT_EQ(t.leaves_size(), 3);
         EXPECT_EQ(t.leaves(2).count(), 3u);
     }},
    {"a repeated message cut short fails, keeping the ones before it and itself",
     "52 02 10 01 52 05 10 02", false,
     [](const Everything& e) {
         // The second leaf claims five bytes with two left. It joins the list before its contents
         // are read, so it remains as an empty element, and its 10 02 is not taken in.
         ASSERT_TRUE(e.leaves);
         ASSERT_EQ(e.leaves->size(), 2u);
         EXPECT_EQ((*e.leaves)[0]->count.value, 1u);
         EXPECT_TRUE((*e.leaves)[1]->isEqual(Leaf()));
     },
     false, nullptr},
    {"declared type over wire type: repeated messages under a varint key",
     "50 02 10 01 50 02 10 02", true,
     [](const Everything& e) {
         // 50 is field 10 with wire type 0. We still read a length and a message after it;
         // libprotobuf sees an unknown varint 2 and then reads 10 01 as field 2 of the outer
         // message.
         ASSERT_TRUE(e.leaves);
         ASSERT_EQ(e.leaves->size(), 2u);
         EXPECT_EQ((*e.leaves)[1]->count.value, 2u);
     },
     true, [](const pbgolden::Everything& t) { EXPECT_EQ(t.leaves_size(), 0); }},
    {"an empty buffer reads with no field present", "", true,
     [](const Everything& e) { EXPECT_TRUE(e.isEqual(Everything())); }, true, nullptr},
    {"an unknown field that cannot be skipped fails", "10 05 bf 01", false,
     [](const Everything& e) { EXPECT_EQ(e.small.value, 5u); }, false, nullptr},
};

TEST(PBQuirkTest, EachBehaviourAgainstLibprotobuf) {
    for (const auto& q : kQuirks) {
        SCOPED_TRACE(q.name);
        const platform::Data bytes = fromHex(q.hex);
        // The read goes into an existing message because initWithData gives none on failure, and
        // the rows for failing input need to see the partial result.
        Everything ours;
        PBDataReader reader(bytes);
        EXPECT_EQ(ours.readFrom(reader), q.oursReads);
        if (q.ours)
            q.ours(ours);
        pbgolden::Everything theirs;
        EXPECT_EQ(theirs.ParseFromString(asString(bytes)), q.theirsReads);
        // Calling an empty std::function throws, so rows with a null check must be passed over.
        if (q.theirs)
            q.theirs(theirs);
    }
}

TEST(PBQuirkTest, EachBehaviourIsTheSameWithHasBits) {
    for (const auto& q : kQuirks) {
        SCOPED_TRACE(q.name);
        const platform::Data bytes = fromHex(q.hex);
        Everything flagged;
        BitEverything ours;
        PBDataReader flaggedReader(bytes);
        PBDataReader reader(bytes);
        // Each message gets its own reader, as reading moves a reader forward. The rows that fail
        // are compared too, so both kinds of storage must leave the same partial fields behind.
        EXPECT_EQ(ours.readFrom(reader), flagged.readFrom(flaggedReader));
        EXPECT_EQ(toHex(ours.data()), toHex(flagged.data()));
        EXPECT_EQ(ours.hash(), flagged.hash());
        EXPECT_EQ(ours.dictionaryRepresentation(), flagged.dictionaryRepresentation());
    }
}

// The envelope's body holds small = 5 and then a nested message whose length runs past it.
constexpr const char* kTruncatedNested = "0a 05 10 05 42 05 0a 14 01 02 03 04";

// The body is the five bytes 10 05 42 05 0a, so the leaf claims five bytes with one left in the
// body. The whole buffer does hold five more, so the failure depends on the body's limit, not the
// buffer's end.
TEST(PBQuirkTest, FailedNestedReadKeepsWhatWasReadInPlace) {
    const platform::Data bytes = fromHex(kTruncatedNested);
    Envelope envelope;
    PBDataReader reader(bytes);
    EXPECT_FALSE(envelope.readFrom(reader));
    ASSERT_TRUE(envelope.body);
    EXPECT_EQ(envelope.body->small.value, 5u);
    ASSERT_TRUE(envelope.body->leaf);
    EXPECT_TRUE(envelope.body->leaf->isEqual(Leaf()));
    EXPECT_FALSE(envelope.packet.has);
    EXPECT_FALSE(pbgolden::Envelope().ParseFromString(asString(bytes)));
}

TEST(PBQuirkTest, FailedNestedReadFailsAClearingMessageWhole) {
    const platform::Data bytes = fromHex(kTruncatedNested);
    ClearingEnvelope envelope;
    envelope.packet = {9, true};
    PBDataReader reader(bytes);
    EXPECT_FALSE(envelope.readFrom(reader));
    // Even the packet set before the read is gone. This class clears itself entirely on failure,
    // where Envelope keeps what it had read.
    EXPECT_TRUE(envelope.isEqual(ClearingEnvelope()));
}

TEST(PBQuirkTest, EndGroupInsideANestedMessageEndsOnlyThatMessage) {
    // body = {small 5, end-group, small 6}, then packet 3: the rest of the body is passed over.
    const platform::Data bytes = fromHex("0a 05 10 05 0c 10 06 a5 01 03 00 00 00");
    auto envelope = Envelope::initWithData(bytes);
    ASSERT_TRUE(envelope);
    // After the end-group the outer read must resume at the body's end. Resuming right after 0c
    // would take 10 06 for the envelope's own field 2.
    EXPECT_EQ(envelope->body->small.value, 5u);
    EXPECT_EQ(envelope->packet.value, 3u);
}

TEST(PBQuirkTest, AFailedReadGivesNoMessageFromData) {
    // These are bytes whose partial contents the tests above can see through readFrom;
    // initWithData withholds them. An empty buffer is no failure and gives a message with nothing
    // set.
    EXPECT_FALSE(Envelope::initWithData(fromHex(kTruncatedNested)));
    EXPECT_FALSE(Everything::initWithData(fromHex("a5 01 01 02 03")));
    EXPECT_TRUE(Everything::initWithData(fromHex("")));
}

} // namespace
} // namespace platform::protobuf::golden
