/*
 * Checks the binary encoding of values and frames in both directions. Values go through
 * encodeValue and decodeValue and are compared bit for bit, hand-built bytes are given to the
 * decoder, and values beyond a limit are given to the encoder. Descriptors travel beside the bytes
 * in a list, and the bytes refer to them by position in it. The small builder functions write
 * encoded arrays and dictionaries directly, so they must change together with the format.
 */
#include "platform/tube/WireFormat.h"

#include "platform/tube/TubeError.h"

#include <bit>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

namespace platform::tube::wire {
namespace {

// operator== compares numbers across types; the wire must keep the exact type and bits.
bool sameValue(const Value& a, const Value& b) {
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Value::Type::Double:
        // Comparing the bits lets a NaN match itself and tells -0.0 from 0.0; == on doubles gives
        // the opposite result in both cases.
        return std::bit_cast<uint64_t>(a.asDouble()) == std::bit_cast<uint64_t>(b.asDouble());
    case Value::Type::Date:
        return std::bit_cast<uint64_t>(a.asDate().secondsSinceReference()) ==
               std::bit_cast<uint64_t>(b.asDate().secondsSinceReference());
    case Value::Type::Array: {
        if (a.asArray().size() != b.asArray().size())
            return false;
        for (size_t i = 0; i < a.asArray().size(); ++i)
            if (!sameValue(a.asArray()[i], b.asArray()[i]))
                return false;
        return true;
    }
    case Value::Type::Dictionary: {
        // With equal sizes, finding each key of a in b is enough to show that the two key sets are
        // the same.
        if (a.asDictionary().size() != b.asDictionary().size())
            return false;
        for (const auto& [k, v] : a.asDictionary()) {
            const Value* other = b.find(k);
            if (!other || !sameValue(v, *other))
                return false;
        }
        return true;
    }
    case Value::Type::Fd:
        return true; // a descriptor arrives as another number
    default:
        return a == b;
    }
}

Data allBytes() {
    Data d;
    // The counter is an int because a uint8_t would wrap to 0 before it reached 256.
    for (int i = 0; i < 256; ++i)
        d.push_back(uint8_t(i));
    return d;
}

Value nested(size_t depth) {
    // The depth counts the arrays themselves: nested(1) is an empty array and nested(3) is [[[]]].
    // A depth of 0 gives the same result as 1.
    Value v = Array{};
    for (size_t i = 1; i < depth; ++i)
        v = Array{v};
    return v;
}

TEST(WireFormat, EveryValueTypeRoundTripsExactly) {
    struct Case {
        const char* name;
        Value value;
    };
    Uuid::Bytes uuid{};
    for (size_t i = 0; i < uuid.size(); ++i)
        uuid[i] = uint8_t(0xF0 + i);
    const Case cases[] = {
        {"null", Value()},
        {"true", Value(true)},
        {"false", Value(false)},
        {"int64 min", Value(std::numeric_limits<int64_t>::min())},
        {"int64 -1", Value(int64_t(-1))},
        {"int64 small stays signed", Value(int64_t(5))},
        {"uint64 max", Value(std::numeric_limits<uint64_t>::max())},
        {"uint64 small stays unsigned", Value(uint64_t(5))},
        {"double", Value(1.5)},
        {"negative zero", Value(-0.0)},
        {"NaN", Value(std::numeric_limits<double>::quiet_NaN())},
        {"infinity", Value(-std::numeric_limits<double>::infinity())},
        {"empty string", Value("")},
        {"string with NUL and UTF-8", Value(std::string("h\xC3\xA9llo\0x", 8))},
        {"data", Value(allBytes())},
        {"empty data", Value(Data())},
        {"date", Value(Date(-1234.5))},
        {"UUID", Value(Uuid(uuid))},
        {"empty array", Value(Array())},
        {"empty dictionary", Value(Dictionary())},
        {"nested", Value(Dictionary{{"a", Array{1, "two", Dictionary{{"", Value()}}}},
                                    {"b", Array{Array{}, uint64_t(7)}}})},
        {"deepest allowed", nested(kMaxDepth)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> fds;
        auto bytes = encodeValue(c.value, fds);
        ASSERT_TRUE(bytes.ok()) << bytes.error().description();
        // None of the cases holds a descriptor, so the list that would go with the bytes is empty.
        auto back = decodeValue(*bytes, {});
        ASSERT_TRUE(back.ok()) << back.error().description();
        EXPECT_TRUE(sameValue(c.value, *back)) << back->description();
    }
}

TEST(WireFormat, DescriptorsTravelAsIndicesIntoTheFrame) {
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    FileDescriptor readEnd(p[0]);
    FileDescriptor writeEnd(p[1]);
    Value v = Dictionary{{"r", readEnd}, {"w", writeEnd}, {"again", readEnd}};
    std::vector<int> fds;
    auto bytes = encodeValue(v, fds);
    ASSERT_TRUE(bytes.ok());
    ASSERT_EQ(fds.size(), 2u) << "the same descriptor is passed once";

    std::vector<FileDescriptor> received;
    // Duplicates play the part of descriptors that came over a socket: other numbers, but the same
    // open pipe ends.
    for (int fd : fds)
        received.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    auto back = decodeValue(*bytes, received);
    ASSERT_TRUE(back.ok()) << back.error().description();
    // Both keys carried the same index, so they must decode to one descriptor and not to two
    // copies.
    EXPECT_EQ(back->find("r")->asFd().get(), back->find("again")->asFd().get());
    // A byte written through "w" and read through "r" shows that the indices still point at the
    // right ends; swapped ones would make the write fail.
    ASSERT_EQ(::write(back->find("w")->asFd().get(), "x", 1), 1);
    char c = 0;
    ASSERT_EQ(::read(back->find("r")->asFd().get(), &c, 1), 1);
    EXPECT_EQ(c, 'x');
}

TEST(WireFormat, GarbageIsAnErrorNeverACrash) {
    struct Case {
        const char* name;
        Data bytes;
        const char* error;
    };
    Data bomb;
    // The loop runs kMaxDepth + 1 times, one level more than is allowed. Each turn opens an array
    // with a single element, and the null added after the loop closes the innermost one.
    for (size_t i = 0; i <= kMaxDepth; ++i)
        bomb.insert(bomb.end(), {0x0A, 0, 0, 0, 1});
    bomb.push_back(0x00);
    const Case cases[] = {
        {"nothing", {}, "truncated value"},
        {"unknown tag", {0x0D}, "unknown type tag"},
        {"short integer", {0x03, 1, 2}, "truncated integer"},
        {"string longer than the frame", {0x06, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, "truncated string"},
        {"array count beyond the frame", {0x0A, 0x7F, 0xFF, 0xFF, 0xFF, 0x00}, "count beyond"},
        {"dictionary cut inside a key", {0x0B, 0, 0, 0, 1, 0, 0, 0, 9, 'k'}, "truncated string"},
        {"duplicate key",
         {0x0B, 0, 0, 0, 2, 0, 0, 0, 1, 'k', 0x00, 0, 0, 0, 1, 'k', 0x01},
         "duplicate dictionary key"},
        {"trailing bytes", {0x00, 0x00}, "trailing bytes"},
        {"descriptor that did not come", {0x0C, 0, 0, 0, 0}, "descriptor index"},
        {"depth bomb", bomb, "nested deeper"},
        {"string that is not UTF-8", {0x06, 0, 0, 0, 2, 0xC0, 0xAF}, "not UTF-8"},
        {"key that is not UTF-8", {0x0B, 0, 0, 0, 1, 0, 0, 0, 1, 0xFF, 0x00}, "not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = decodeValue(c.bytes, {});
        ASSERT_FALSE(v.ok());
        EXPECT_TRUE(isTubeError(v.error(), TubeErrorCode::MalformedFrame));
        // The cases share one error code, so the message is matched as well; without it a value
        // refused for the wrong reason would pass.
        EXPECT_NE(v.error().localizedDescription().find(c.error), std::string::npos)
            << v.error().localizedDescription();
    }
}

TEST(WireFormat, EncoderRefusesWhatTheDecoderWouldRefuse) {
    std::vector<FileDescriptor> many;
    Array fds;
    // The <= makes one more than the limit. Each descriptor is opened separately, because one that
    // is repeated travels only once and the list would stay below the limit.
    for (size_t i = 0; i <= kMaxFds; ++i) {
        many.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        fds.push_back(many.back());
    }
    struct Case {
        const char* name;
        Value value;
    };
    // The 200,000 nulls take one byte each and are small on the wire; what refuses them is the
    // memory they would need once decoded. The nested case is one level past the deepest value
    // that round-trips above.
    const Case cases[] = {
        {"too deep", nested(kMaxDepth + 1)},
        {"too many descriptors", Value(fds)},
        {"closed descriptor", Value(FileDescriptor())},
        {"too large", Value(Data(kMaxPayloadBytes + 1))},
        {"decodes to many times its bytes", Value(Array(200'000, Value()))},
        {"string that is not UTF-8", Value(std::string("caf\xE9"))},
        {"key that is not UTF-8", Value(Dictionary{{std::string("\xED\xA0\x80"), Value(1)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = encodeFrame({}, c.value);
        ASSERT_FALSE(frame.ok());
        EXPECT_TRUE(isTubeError(frame.error(), TubeErrorCode::EncodingFailed));
    }
}

// A reply's dictionary is encoded as it stands rather than copied into a Value first: the
// frame, and what is refused, must be the same.
TEST(WireFormat, DictionaryBodyEncodesAsItsValueWould) {
    FileDescriptor devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    struct Case {
        const char* name;
        Dictionary body;
    };
    // nested(kMaxDepth) is allowed by itself, but the dictionary around it adds a level and takes
    // it over the limit.
    const Case cases[] = {
        {"empty", Dictionary()},
        {"nested, a descriptor twice",
         Dictionary{{"a", Array{1, "two", Dictionary{{"fd", devNull}}}}, {"fd", devNull}}},
        {"too deep", Dictionary{{"a", nested(kMaxDepth)}}},
        {"decodes to many times its bytes", Dictionary{{"a", Array(200'000, Value())}}},
    };
    const Header header{Kind::Reply, kFinal, 0, 7, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two calls differ only in the argument type: the first wraps the body in a Value, the
        // second hands over the dictionary itself.
        auto asValue = encodeFrame(header, Value(c.body));
        auto asDictionary = encodeFrame(header, c.body);
        // Both ways must refuse the same bodies; a refused one has no frame, so there is nothing
        // further to compare.
        ASSERT_EQ(asValue.ok(), asDictionary.ok());
        if (!asValue.ok())
            continue;
        EXPECT_EQ(asValue->bytes, asDictionary->bytes);
        // The order of the descriptors and the removal of repeats must agree too, since the bytes
        // refer to them by position.
        EXPECT_EQ(asValue->fds, asDictionary->fds);
    }
}

// Bytes of a bare array of `count` values, each `element`.
Data arrayOf(uint32_t count, const Data& element) {
    // The count is written with its highest byte first: 200,000 is 0x00030D40 and becomes 00 03 0D
    // 40.
    Data d{0x0A, uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count)};
    for (uint32_t i = 0; i < count; ++i)
        d.insert(d.end(), element.begin(), element.end());
    return d;
}

// A dictionary of `count` entries with 7-byte keys and null values: 12 bytes an entry on the
// wire, 72 decoded.
Data smallEntries(uint32_t count) {
    Data d{0x0B, uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count)};
    for (uint32_t i = 0; i < count; ++i) {
        char key[8];
        // Zero padding keeps each key at seven digits, so 42 becomes 0000042. The keys are then
        // distinct and already in sorted order, which holds for counts up to ten million; beyond
        // that the buffer would cut them off.
        std::snprintf(key, sizeof key, "%07u", i);
        d.insert(d.end(), {0, 0, 0, 7});
        d.insert(d.end(), key, key + 7);
        d.push_back(0x00);
    }
    return d;
}

TEST(WireFormat, DecodedSizeIsBoundedByTheFrame) {
    Data lyingCount = arrayOf(0, {});
    lyingCount[1] = 0x00, lyingCount[2] = 0x10; // a million slots, for a million bytes
    // 1u << 20 is also the count set just above. A check of the count against the bytes that are
    // left therefore lets this one through, and the limit on decoded size has to stop it.
    lyingCount.resize(lyingCount.size() + (1u << 20), 0x00);
    lyingCount.back() = 0xFF;
    Data largeData{0x07, 0x00, 0xC0, 0, 0};
    // As many bytes as the length in front announces, 0xC00000 or 12 MiB, so the value is well
    // formed. It is large, but decoding hardly makes it larger.
    largeData.resize(largeData.size() + 0xC00000, 0x5A);
    struct Case {
        const char* name;
        Data bytes;
        bool accepted;
    } cases[] = {
        {"many nulls", arrayOf(200'000, {0x00}), false},
        {"a count claiming a million slots", lyingCount, false},
        {"a million small entries", smallEntries(1'000'000), false},
        {"a few nulls", arrayOf(20'000, {0x00}), true},
        {"many integers", arrayOf(200'000, {0x03, 0, 0, 0, 0, 0, 0, 0, 7}), true},
        {"large data", largeData, true},
    };
    // The budget follows the number of bytes and not the number of values: 200,000 nulls in
    // 200,005 bytes are refused, while 200,000 integers of nine bytes each, in 1,800,005 bytes,
    // are accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = decodeValue(c.bytes, {});
        EXPECT_EQ(v.ok(), c.accepted);
        if (!v.ok() && !c.accepted) {
            EXPECT_TRUE(isTubeError(v.error(), TubeErrorCode::MalformedFrame));
            EXPECT_NE(v.error().localizedDescription().find("values taking more than"),
                      std::string::npos)
                << v.error().localizedDescription();
        }
    }
    // The budget has a floor, which a frame of 100 bytes gets, and a ceiling, which the largest
    // payload reaches.
    EXPECT_EQ(decodedBudget(100), kMinDecodedBudget);
    EXPECT_EQ(decodedBudget(kMaxPayloadBytes), kMaxDecodedBytes);
}

// Keys in another order than the writer's are sorted once; a repeated one is still refused.
TEST(WireFormat, DictionaryKeysInAnyOrder) {
    Data reversed{0x0B, 0, 0, 0, 3};
    for (char k : {'c', 'b', 'a'})
        reversed.insert(reversed.end(), {0, 0, 0, 1, uint8_t(k), 0x02});
    auto v = decodeValue(reversed, {});
    ASSERT_TRUE(v.ok()) << v.error().localizedDescription();
    // Walking the decoded dictionary shows the order in which it holds its keys, whatever order
    // they arrived in.
    std::string keys;
    for (const auto& [k, e] : v->asDictionary())
        keys += k;
    EXPECT_EQ(keys, "abc");

    // The two b keys are not neighbours here, so a check of each key against the one just before
    // it would miss the repeat.
    Data repeated{0x0B, 0, 0, 0, 3};
    for (char k : {'b', 'a', 'b'})
        repeated.insert(repeated.end(), {0, 0, 0, 1, uint8_t(k), 0x02});
    auto dup = decodeValue(repeated, {});
    ASSERT_FALSE(dup.ok());
    EXPECT_NE(dup.error().localizedDescription().find("duplicate"), std::string::npos);
}

TEST(WireFormat, HeaderRoundTripsAndRejectsUnknownFields) {
    // The first id has a different value in each byte, so a wrong byte order cannot go unnoticed.
    // The second does not fit a signed 64-bit integer and shows that the full unsigned range
    // survives.
    Header h{Kind::Reply, kFinal, 0, 0x0102030405060708ull, 0xFFFFFFFFFFFFFFFEull};
    auto frame = encodeFrame(h, Value(Dictionary{{"k", 1}}));
    ASSERT_TRUE(frame.ok());
    const Data& bytes = frame->bytes;
    ASSERT_GE(bytes.size(), kLengthPrefixBytes + kHeaderBytes);
    uint32_t length = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                      (uint32_t(bytes[2]) << 8) | bytes[3];
    EXPECT_EQ(length, bytes.size() - kLengthPrefixBytes) << "big-endian length of the payload";
    // decodeHeader takes the payload without its length prefix, so the prefix is cut off here and
    // the offsets below count from the first header byte.
    Data payload(bytes.begin() + kLengthPrefixBytes, bytes.end());
    auto back = decodeHeader(payload);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->kind, Kind::Reply);
    EXPECT_EQ(back->flags, kFinal);
    EXPECT_EQ(back->id, h.id);
    EXPECT_EQ(back->inReplyTo, h.inReplyTo);

    struct Case {
        const char* name;
        size_t offset;
        uint8_t byte;
    };
    const Case cases[] = {
        {"version", 0, 9},  {"kind 0", 1, 0},    {"kind 9", 1, 9},
        {"flags", 2, 0x80}, {"fd count", 3, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy of the valid payload for each case, so that one changed byte is the only
        // possible cause of the refusal.
        Data bad = payload;
        bad[c.offset] = c.byte;
        EXPECT_FALSE(decodeHeader(bad).ok());
    }
    // One byte short of a header must be an error and not a read past the end.
    EXPECT_FALSE(decodeHeader(Data(kHeaderBytes - 1)).ok());
}

} // namespace
} // namespace platform::tube::wire
