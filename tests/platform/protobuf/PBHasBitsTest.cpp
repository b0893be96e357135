// Messages that keep presence in has-bits: the same bytes, equality, hash and dictionary form
// as a message with a flag per field, and accessors whose bit is the field's presence.
#include "GoldenConvert.h"

#include <functional>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

namespace platform::protobuf::golden {
namespace {

using google::protobuf::util::MessageDifferencer;

// Bits 0 to 11 of a mask stand for the fields in subsetOfEverything. A field added there needs
// this count raised, or the loop over the masks never sets its bit.
constexpr int kEverythingFields = 12;

// The fields of Everything whose bit is set in the mask, each with a value that is not its
// default; a far field of 0 is present all the same.
pbgolden::Everything subsetOfEverything(unsigned mask) {
    pbgolden::Everything e;
    const auto has = [mask](int field) { return mask >> field & 1; };
    // The value follows the mask so that both occur: mask 1 gives a present false, mask 3 a
    // present true.
    if (has(0))
        e.set_flag(mask % 3 == 0);
    if (has(1))
        e.set_small(0xF0000000u + mask);
    if (has(2))
        e.set_signed_value(-12345);
    if (has(3))
        e.set_large(uint64_t(1) << 50);
    if (has(4))
        e.set_real(-2.5);
    if (has(5))
        e.set_text("café");
    // The explicit length keeps the leading zero byte; without it the string would end there and
    // be empty.
    if (has(6))
        e.set_blob(std::string("\0\xff", 2));
    if (has(7)) {
        e.mutable_leaf()->set_name("n");
        e.mutable_leaf()->add_tags("a");
    }
    if (has(8)) {
        e.add_names("x");
        e.add_names("");
    }
    // The first leaf has nothing set and encodes as a zero length. It must still count as an
    // element.
    if (has(9)) {
        e.add_leaves();
        e.add_leaves()->set_count(1);
    }
    if (has(10))
        e.set_stamp(0xDEADBEEF);
    if (has(11))
        e.set_far(0);
    return e;
}

TEST(PBHasBitsTest, EverySubsetOfFieldsTravelsAsWithAFlagPerField) {
    // All 4096 combinations run, so a bit that disturbs another field's presence shows up in some
    // mask.
    for (unsigned mask = 0; mask < 1u << kEverythingFields; ++mask) {
        SCOPED_TRACE(mask);
        const pbgolden::Everything theirs = subsetOfEverything(mask);
        const platform::Data bytes = asData(theirs.SerializeAsString());
        const auto ours = BitEverything::initWithData(bytes);
        // The same bytes go into the class with a flag per field, which serves as the reference
        // for the hash and the dictionary form below.
        const auto flagged = Everything::initWithData(bytes);
        ASSERT_TRUE(ours);
        ASSERT_TRUE(flagged);
        ASSERT_EQ(toHex(ours->data()), toHex(bytes));
        EXPECT_EQ(ours->encodedSize(), bytes.size());
        pbgolden::Everything back;
        ASSERT_TRUE(back.ParseFromString(asString(ours->data())));
        EXPECT_TRUE(MessageDifferencer::Equals(back, theirs));
        EXPECT_EQ(ours->hash(), flagged->hash());
        EXPECT_EQ(ours->dictionaryRepresentation(), flagged->dictionaryRepresentation());
        EXPECT_TRUE(ours->copy()->isEqual(*ours));
        // Only mask 0 may equal an empty message. Mask 2048 sets nothing but a far of 0, and that
        // presence alone must make the two differ.
        EXPECT_EQ(ours->isEqual(BitEverything()), mask == 0);
    }
}

TEST(PBHasBitsTest, TheBitIsThePresence) {
    struct Case {
        const char* name;
        std::function<void(BitEverything&)> set;
        const char* hex;
        bool equalsNone = false; // equal to a message with nothing set
    };
    // Equality is judged apart from the bytes: an empty list writes nothing, yet the message
    // differs from one with no list, so its equalsNone stays false.
    const Case cases[] = {
        {"nothing set", [](BitEverything&) {}, "", true},
        {"a zero", [](BitEverything& e) { e.setSmall(0); }, "10 00"},
        {"a value whose bit is cleared",
         [](BitEverything& e) {
             e.setSmall(5);
             e.setHasSmall(false);
         },
         "", true},
        {"a bit set without a value", [](BitEverything& e) { e.setHasSmall(true); }, "10 00"},
        {"no text", [](BitEverything& e) { e.setText(std::nullopt); }, "", true},
        {"an empty text", [](BitEverything& e) { e.setText(std::string()); }, "32 00"},
        {"text given then taken away",
         [](BitEverything& e) {
             e.setText(std::string("t"));
             e.setText(std::nullopt);
         },
         "", true},
        {"no message", [](BitEverything& e) { e.setLeaf(nullptr); }, "", true},
        {"an empty message", [](BitEverything& e) { e.setLeaf(std::make_shared<BitLeaf>()); },
         "42 00"},
        {"an empty list, which differs from none",
         [](BitEverything& e) { e.setNames(std::vector<std::string>()); }, ""},
        {"an element", [](BitEverything& e) { e.addName("a"); }, "4a 01 61"},
        {"fields in both bit words, in number order",
         [](BitEverything& e) {
             // Fields 300, 20 and 1 are set in falling order and must be written as 08, a5 01 and
             // e0 12.
             e.setFar(7);
             e.setStamp(1);
             e.setFlag(true);
         },
         "08 01 a5 01 01 00 00 00 e0 12 07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitEverything e;
        c.set(e);
        const platform::Data bytes = e.data();
        EXPECT_EQ(toHex(bytes), c.hex);
        EXPECT_EQ(e.encodedSize(), bytes.size());
        const auto back = BitEverything::initWithData(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(toHex(back->data()), c.hex);
        EXPECT_EQ(e.isEqual(BitEverything()), c.equalsNone);
        // Equal messages need equal hashes, and an empty one hashes to 0. After setSmall(5) and
        // setHasSmall(false) the 5 must therefore count neither in the hash nor in the dictionary.
        if (c.equalsNone) {
            EXPECT_EQ(e.hash(), 0u);
            EXPECT_TRUE(e.dictionaryRepresentation().empty());
        }
    }
}

std::shared_ptr<BitLeaf> bitLeaf(const std::string& name) {
    auto l = std::make_shared<BitLeaf>();
    l->setName(name);
    return l;
}

TEST(PBHasBitsTest, CopyMergeAndClearCarryTheBits) {
    BitEverything source;
    source.setSmall(7);
    source.setLeaf(bitLeaf("shared"));
    source.addName("new");

    BitEverything target;
    target.setText(std::string("kept"));
    target.setFar(1);
    // copyTo overlays what the source has and leaves the rest: text and far survive in the target
    // beside the source's small, leaf and name.
    source.copyTo(target);
    EXPECT_EQ(toHex(target.data()), "10 07 32 04 6b 65 70 74 42 08 0a 06 73 68 61 72 65 64 4a "
                                    "03 6e 65 77 e0 12 01");
    // copyTo hands over the same leaf object, so a change to it through one message shows in the
    // other. copy, checked further down, makes a leaf of its own.
    EXPECT_EQ(target.leaf(), source.leaf());

    BitEverything merged;
    merged.setSmall(1);
    merged.addName("old");
    merged.setLeaf(bitLeaf("mine"));
    // Merging replaces the scalar, appends to the list after the old element, and takes the
    // source's leaf name over the one already there. A field the source lacks, like far, must not
    // gain a bit.
    merged.mergeFrom(source);
    EXPECT_EQ(merged.small(), 7u);
    ASSERT_EQ(merged.namesCount(), 2u);
    EXPECT_EQ(merged.nameAtIndex(1), "new");
    EXPECT_EQ(merged.leaf()->name(), "shared");
    EXPECT_FALSE(merged.hasFar());

    const auto copy = target.copy();
    EXPECT_TRUE(copy->isEqual(target));
    EXPECT_NE(copy->leaf(), target.leaf());
    EXPECT_EQ(copy->data(), target.data());

    // After clear, reading 10 02 must give back just those bytes; a bit left over from the earlier
    // fields would add its field to the output.
    target.clear();
    EXPECT_TRUE(target.isEqual(BitEverything()));
    EXPECT_FALSE(target.hasSmall());
    EXPECT_FALSE(target.hasFar());
    EXPECT_TRUE(target.data().empty());
    const platform::Data small = fromHex("10 02");
    PBDataReader reader(small);
    ASSERT_TRUE(target.readFrom(reader));
    EXPECT_EQ(toHex(target.data()), "10 02");
}

TEST(PBHasBitsTest, AFieldNumberItsStorageDoesNotCarryIsRefused) {
    // The statement runs in a child process, since data() ends the program here. The text is
    // matched as a regular expression against what the child prints to stderr.
    EXPECT_DEATH(MisnumberedLeaf().data(), "does not match its class's has-bits");
}

} // namespace
} // namespace platform::protobuf::golden
