// Our encoding against libprotobuf's generated code for well-formed messages: the same bytes,
// and each side reads what the other wrote.
#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include <cmath>
#include <limits>
#include <random>

#include "GoldenConvert.h"

namespace platform::protobuf::golden {
namespace {

using google::protobuf::util::MessageDifferencer;

// Every draw comes from one seeded engine, so within one build a seed repeats its whole sequence
// of messages. An added, removed or reordered draw changes the messages after it. The three random
// tests use different seeds and so see different messages.
class RandomMessages {
public:
    explicit RandomMessages(uint32_t seed) : rng_(seed) {}

    Everything everything() {
        Everything e;
        // The first coin decides presence and the second the value, so about a quarter of the
        // messages hold a false that is present and must be written.
        if (coin())
            e.flag = {coin(), true};
        if (coin())
            e.small = {uint32_t(integer()), true};
        // The cast keeps the low 32 bits: the edge 0xffffffff becomes -1 and 0x80000000 the
        // smallest int32, both of which take ten bytes on the wire.
        if (coin())
            e.signedValue = {int32_t(integer()), true};
        if (coin())
            e.large = {integer(), true};
        if (coin())
            e.real = {real(), true};
        if (coin())
            e.text = text();
        if (coin()) {
            auto s = text();
            e.blob = platform::Data(s.begin(), s.end());
        }
        if (coin())
            e.leaf = std::make_shared<Leaf>(leaf());
        // The list is made before its length is drawn, so it may be present with no elements. That
        // writes nothing, just like an absent list.
        if (coin()) {
            e.names.emplace();
            for (int i = pick(4); i > 0; --i)
                e.names->push_back(text());
        }
        if (coin()) {
            e.leaves.emplace();
            for (int i = pick(4); i > 0; --i)
                e.leaves->push_back(std::make_shared<Leaf>(leaf()));
        }
        if (coin())
            e.stamp = {uint32_t(integer()), true};
        if (coin())
            e.far = {uint32_t(integer()), true};
        return e;
    }

    Envelope envelope() {
        Envelope e;
        // A body that is present but drew no fields still writes its key and a zero length, unlike
        // an absent one.
        if (coin())
            e.body = std::make_shared<Everything>(everything());
        if (coin())
            e.note = std::make_shared<Leaf>(leaf());
        if (coin())
            e.packet = {uint32_t(integer()), true};
        return e;
    }

private:
    Leaf leaf() {
        Leaf l;
        if (coin())
            l.name = text();
        if (coin())
            l.count = {uint32_t(integer()), true};
        if (coin()) {
            l.tags.emplace();
            for (int i = pick(3); i > 0; --i)
                l.tags->push_back(text());
        }
        return l;
    }

    bool coin() { return rng_() & 1; }
    // Both ends count: pick(4) gives 0 to 4. n must not be negative, as -1 would make the divisor
    // 0.
    int pick(int n) { return int(rng_() % uint32_t(n + 1)); }

    // Edge values as often as ordinary ones, over every varint length.
    uint64_t integer() {
        static constexpr uint64_t kEdges[] = {0, 1, 127, 128, 16383, 16384, 0x7fffffff,
                                              0x80000000, 0xffffffff, 0x100000000ull,
                                              0xffffffffffffffffull, 0x8000000000000000ull};
        if (coin())
            return kEdges[rng_() % std::size(kEdges)];
        // Shifts bind tighter than the or. The left half moves a 32-bit draw to the top and back
        // down by 0 to 63 bits, so a shift of 40 leaves 24 bits; the right half adds up to 32 low
        // bits. Spreading the shifts gives short varints as well as long ones.
        return uint64_t(rng_()) << 32 >> (rng_() % 64) | rng_() >> (rng_() % 32);
    }

    double real() {
        static constexpr double kEdges[] = {0.0, -0.0, 1.0, -2.5, 1e300, 5e-324,
                                            std::numeric_limits<double>::infinity()};
        // There is no NaN among the edges: MessageDifferencer::Equals does not count a NaN equal
        // to itself, so it would fail the tests that compare messages.
        if (coin())
            return kEdges[rng_() % std::size(kEdges)];
        return std::ldexp(double(int32_t(rng_())), int(rng_() % 200) - 100);
    }

    // Empty, short, multi-byte UTF-8, and long enough for two- and three-byte lengths.
    std::string text() {
        // Every choice is valid UTF-8. The reader drops a string that is not, so an invalid one
        // here would break the comparison with what libprotobuf wrote.
        switch (rng_() % 5) {
        case 0: return "";
        case 1: return "com.velbin.item." + std::to_string(rng_());
        case 2: return "R\xc3\xa9sum\xc3\xa9 \xe2\x84\x96 \xf0\x9f\x98\x80";
        case 3: return std::string(200 + rng_() % 100, 'x');
        default: return std::string(16384 + rng_() % 100, 'y');
        }
    }

    std::mt19937 rng_;
};

TEST(PBGoldenTest, OurBytesEqualLibprotobufsForRandomMessages) {
    RandomMessages random(1234);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        // The engine's state runs on from message to message, so replaying message 40 alone means
        // generating the forty before it first.
        Envelope ours = random.envelope();
        pbgolden::Envelope theirs = toTheirs(ours);
        ASSERT_EQ(asString(ours.data()), theirs.SerializeAsString());
    }
}

TEST(PBGoldenTest, WeReadWhatLibprotobufWrote) {
    RandomMessages random(99);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        pbgolden::Envelope theirs = toTheirs(random.envelope());
        const std::string bytes = theirs.SerializeAsString();
        auto ours = Envelope::initWithData(asData(bytes));
        ASSERT_TRUE(ours);
        // Our message is converted back so that libprotobuf does the comparing. Equals tells an
        // unset field from one set to its default, so lost presence fails here too.
        EXPECT_TRUE(MessageDifferencer::Equals(toTheirs(*ours), theirs));
    }
}

TEST(PBGoldenTest, LibprotobufReadsWhatWeWrote) {
    RandomMessages random(7);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        Envelope ours = random.envelope();
        pbgolden::Envelope theirs;
        ASSERT_TRUE(theirs.ParseFromString(asString(ours.data())));
        EXPECT_TRUE(MessageDifferencer::Equals(theirs, toTheirs(ours)));
    }
}

// Fixed encodings, each written out by hand and checked against libprotobuf as well.
TEST(PBGoldenTest, KnownEncodings) {
    struct Case {
        const char* name;
        std::function<void(Everything&)> fill;
        const char* hex;
    };
    // A key is the field number shifted left by three, plus the wire type. Field 20 as fixed32 is
    // 20 * 8 + 5 = 165, written a5 01; field 300 as a varint is 2400, written e0 12.
    const Case cases[] = {
        {"nothing set writes nothing", [](Everything&) {}, ""},
        {"false bool is written when present", [](Everything& e) { e.flag = {false, true}; },
         "08 00"},
        {"negative int32 takes ten bytes",
         [](Everything& e) { e.signedValue = {-1, true}; },
         "18 ff ff ff ff ff ff ff ff ff 01"},
        {"uint64 maximum", [](Everything& e) { e.large = {~0ull, true}; },
         "20 ff ff ff ff ff ff ff ff ff 01"},
        {"double little-endian", [](Everything& e) { e.real = {1.0, true}; },
         "29 00 00 00 00 00 00 f0 3f"},
        {"fixed32 with a two-byte key", [](Everything& e) { e.stamp = {0x01020304, true}; },
         "a5 01 04 03 02 01"},
        {"field 300", [](Everything& e) { e.far = {1, true}; }, "e0 12 01"},
        {"empty string is present", [](Everything& e) { e.text = ""; }, "32 00"},
        {"empty list writes nothing", [](Everything& e) { e.names.emplace(); }, ""},
        {"empty nested message", [](Everything& e) { e.leaf = std::make_shared<Leaf>(); },
         "42 00"},
        {"fields in number order whatever the setting order",
         [](Everything& e) {
             // Field 20 is set before field 2, yet 10 03 must come out ahead of a5 01.
             e.stamp = {7, true};
             e.small = {3, true};
         },
         "10 03 a5 01 07 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Everything e;
        c.fill(e);
        // Both encoders are held to the same handwritten bytes, so a mistake in the conversion
        // between the two messages cannot hide by affecting both sides alike.
        EXPECT_EQ(toHex(e.data()), c.hex);
        EXPECT_EQ(toHex(asData(toTheirs(e).SerializeAsString())), c.hex);
    }
}

// Short values are copied by size class; each length of string and bytes, alone and in a
// list, writes and reads as libprotobuf does.
TEST(PBGoldenTest, EveryShortLength) {
    for (size_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        Everything e;
        std::string text(n, 'a');
        // The letters cycle so that neighbouring bytes differ. A block copied to the wrong offset
        // would go unnoticed in a run of one letter.
        for (size_t i = 0; i < n; ++i)
            text[i] = char('a' + i % 26);
        e.text = text;
        e.blob = platform::Data(text.begin(), text.end());
        // The second name is one byte longer, so each pass also covers n + 1, up to 71, and the
        // empty name checks that a zero length between or after others keeps its place.
        e.names = std::vector<std::string>{text, text + "z", ""};
        const std::string theirs = toTheirs(e).SerializeAsString();
        ASSERT_EQ(asString(e.data()), theirs);
        const auto back = Everything::initWithData(asData(theirs));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isEqual(e));
    }
}

TEST(PBGoldenTest, VersionOneEncodesAsTwoBytes) {
    Versioned v;
    v.version = {1, true};
    EXPECT_EQ(toHex(v.data()), "08 01");
}

TEST(PBGoldenTest, LongNestedMessageGetsAMultiByteLength) {
    Envelope e;
    e.body = std::make_shared<Everything>();
    // The text takes 1 key byte, 3 length bytes and 20000 characters, so the body's own length is
    // 20004, also three bytes.
    e.body->text = std::string(20000, 'z');
    pbgolden::Envelope theirs = toTheirs(e);
    EXPECT_EQ(asString(e.data()), theirs.SerializeAsString());
}

// Numbers past the first thousand are looked up another way than small ones; both read and
// write as libprotobuf does, and a number between them is still unknown.
TEST(PBGoldenTest, FarApartFieldNumbers) {
    pbgolden::Sparse theirs;
    theirs.set_near(1);
    theirs.set_distant("d");
    theirs.set_farthest(7);
    const std::string bytes = theirs.SerializeAsString();
    // c2 b8 02 is 40002, field 5000 with wire type 2. f8 ff ff ff 0f is 0xfffffff8, field
    // 536870911 with wire type 0, the highest number protobuf allows.
    EXPECT_EQ(toHex(asData(bytes)), "08 01 c2 b8 02 01 64 f8 ff ff ff 0f 07");

    const auto ours = Sparse::initWithData(asData(bytes));
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->near.value, 1u);
    EXPECT_EQ(ours->distant, "d");
    EXPECT_EQ(ours->farthest.value, 7u);
    EXPECT_EQ(asString(ours->data()), bytes);

    // c8 b8 02 is 40008, field 5001 as a varint. Its value 05 must be consumed as well, or the
    // next key would be read from the wrong byte and near would not come out as 2.
    const auto unknown = Sparse::initWithData(fromHex("c8 b8 02 05 08 02"));
    ASSERT_TRUE(unknown) << "field 5001 is skipped";
    EXPECT_EQ(toHex(unknown->data()), "08 02");
}

// From field 16 on a key takes two bytes; a list's strings under one, short and long, are
// written as libprotobuf writes them.
TEST(PBGoldenTest, ListUnderATwoByteKey) {
    pbgolden::Sparse theirs;
    theirs.add_labels("a");
    theirs.add_labels(std::string(130, 'b'));
    theirs.add_labels("");
    const std::string bytes = theirs.SerializeAsString();
    // 82 01 is 130, field 16 with wire type 2; then come the length 1 and the letter a. The second
    // label's length is also 130, so its key and length are the same two bytes.
    EXPECT_EQ(toHex(asData(bytes.substr(0, 4))), "82 01 01 61");

    const auto ours = Sparse::initWithData(asData(bytes));
    ASSERT_TRUE(ours);
    ASSERT_TRUE(ours->labels);
    EXPECT_EQ(ours->labels->size(), 3u);
    EXPECT_EQ(asString(ours->data()), bytes);
}

} // namespace
} // namespace platform::protobuf::golden
